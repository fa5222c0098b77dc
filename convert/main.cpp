// datl2txt: converts datl.bin in the working directory into dat.txt.
// Arguments are ignored.

#include "convert/console_messages.hpp"
#include "convert/messages.hpp"
#include "convert/run_conversion.hpp"
#include "platform/failure_pause.hpp"
#include "platform/process_setup.hpp"

#include <cstdio>
#include <new>

int main()
{
    prepare_process();
    int status = 1;
    // The run takes all the memory it needs before it touches dat.txt and
    // says so itself when there is none; a failed allocation anywhere else
    // (a message being put together) still ends in a line of our own and
    // status 1, never in the runtime's abort.
    try {
        status = run_conversion();
    } catch (const std::bad_alloc&) {
        print_message(stderr, OUT_OF_MEMORY);
    } catch (...) {
        print_message(stderr, INTERNAL_ERROR);
    }
    pause_after_failure(status, KEY_PROMPT);
    return status;
}
