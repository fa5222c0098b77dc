// datl2txt: converts datl.bin in the working directory into dat.txt.
// Arguments are ignored.

#include "codec/sample_codec.hpp"
#include "convert/run_conversion.hpp"
#include "convert/standard_streams.hpp"

int main()
{
    prepare_standard_streams();
    init_zero_code();
    return run_conversion();
}
