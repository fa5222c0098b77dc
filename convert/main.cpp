// datl2txt: converts datl.bin in the working directory into dat.txt.
// Arguments are ignored (the run says so).

#include "convert/messages.hpp"
#include "convert/run_conversion.hpp"
#include "platform/console_output.hpp"
#include "platform/failure_pause.hpp"
#include "platform/language.hpp"
#include "platform/process_setup.hpp"
#include "platform/standard_stream.hpp"

#include <cstdio>
#include <new>

int main(int argc, char**)
{
    prepare_process();
    // Every line the program says is in its user's language.
    const Language language = user_language();
    int status = 1;
    // The run takes all the memory it needs before it touches dat.txt and
    // says so itself when there is none, and makes its lines without
    // memory; anything unforeseen that is thrown still ends in a line of our
    // own and status 1, never in the runtime's abort.
    try {
        status = run_conversion(language, argc > 1);
    } catch (const std::bad_alloc&) {
        write_line_within(stderr, message_line(OUT_OF_MEMORY, readable_language(language, stderr)).view());
    } catch (...) {
        write_line_within(stderr, message_line(INTERNAL_ERROR, readable_language(language, stderr)).view());
    }
    pause_after_failure(status, console_line(KEY_PROMPT, language).view());
    return status;
}
