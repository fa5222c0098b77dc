// A program that the check of which processors datl2txt.exe runs on must
// refuse: built for SSE2, its arithmetic is in xmm registers in a function
// that no CPUID check guards. It is never run, only disassembled.

extern "C" __attribute__((noinline)) double unguarded_sse2_sum(const double* values, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += values[i] * 0.5;
    }
    return sum;
}

int main(int argc, char**)
{
    const double values[] = {1.0, 2.0, static_cast<double>(argc)};
    return static_cast<int>(unguarded_sse2_sum(values, 3));
}
