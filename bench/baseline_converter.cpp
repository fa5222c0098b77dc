// baseline_converter: the straightforward way to write this converter, kept
// only as a speed reference for the throughput benchmark. It reads datl.bin
// through stdio two bytes at a time and renders every sample with
// snprintf("%g"). Its text is not the exact format (the C library's "%g" has
// two-digit exponents here and rounds ties to even); never ship it.

#include "codec/sample_codec.hpp"

#include <cstdio>

int main()
{
    std::FILE* in = std::fopen("datl.bin", "rb");
    std::FILE* out = std::fopen("dat.txt", "wb");
    if (in == nullptr || out == nullptr) {
        return 1;
    }
    std::fputs("\x83\x66\x81\x5B\x83\x5E\x95\xCF\x8A\xB7\x92\x86...\r\n", stdout);
    std::fputs("50\r\n48\r\n500\r\n", out);
    unsigned char bytes[2];
    long count = 0;
    int percent = 0;
    while (std::fread(bytes, 1, 2, in) == 2) {
        char text[32];
        std::snprintf(text, sizeof text, "%g\r\n", static_cast<double>(decode_sample(sample_code_from_bytes(bytes))));
        std::fputs(text, out);
        if (++count == 360000) {
            percent += 10;
            std::printf("%d%% \x8A\xAE\x97\xB9\r\n", percent);
            std::fflush(stdout);
            count = 0;
        }
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
