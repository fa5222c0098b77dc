// datl2txt: converts datl.bin in the working directory into dat.txt.
// Arguments are ignored.

#include "platform/failure_pause.hpp"
#include "convert/run_conversion.hpp"
#include "platform/standard_streams.hpp"

int main()
{
    prepare_standard_streams();
    const int status = run_conversion();
    pause_after_failure(status);
    return status;
}
