// The loops over folders as the documents print them, taken from the
// documents themselves, so that a test runs what a user copies.
#pragma once

#include "tests/support/expected_text.hpp"

#include <stdexcept>
#include <string>

namespace test_support {

// The shell loop of a manual page (`page`, under packaging/): the first
// no-fill block after the section headed `section` (".SH EXAMPLES"), with
// its roff escapes read as the page shows them (\- a hyphen-minus, \e a
// backslash).
inline std::string documented_shell_loop(const std::string& page, const std::string& section)
{
    const std::string text = read_bytes(native_path(DATL2TXT_SOURCE_DIR "/packaging/" + page));
    const std::size_t heading = text.find("\n" + section + "\n");
    const std::string opening = "\n.nf\n.RS\n";
    const std::size_t start = heading == std::string::npos ? heading : text.find(opening, heading);
    const std::size_t end = start == std::string::npos ? start : text.find("\n.RE\n.fi\n", start);
    if (end == std::string::npos) {
        throw std::runtime_error("no loop under " + section + " in " + page);
    }
    const std::string block = text.substr(start + opening.size(), end + 1 - start - opening.size());
    std::string loop;
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (block[i] == '\\' && i + 1 < block.size() && (block[i + 1] == '-' || block[i + 1] == 'e')) {
            loop += block[i + 1] == '-' ? '-' : '\\';
            ++i;
        } else {
            loop += block[i];
        }
    }
    return loop;
}

} // namespace test_support
