// Every line the program can print is explained in each document that
// lists them for users: the manual page and both usage texts of the
// Windows zip (the README points to them). The lines come from the program's own list of them, so a
// new message without its documentation fails here.

#include "convert/messages.hpp"
#include "tests/support/expected_text.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace test_support;

namespace {

// The fixed parts of a message, in order: a document may write its
// placeholders as it likes ("<reason>", "\fIreason\fP", "<理由>").
std::vector<std::string> fixed_parts(std::string_view message)
{
    std::vector<std::string> parts;
    std::string text = message.starts_with("; ") ? std::string(message) : std::string(MESSAGE_PREFIX) + std::string(message);
    std::size_t at = 0;
    for (std::size_t open = text.find('<'); open != std::string::npos; open = text.find('<', at)) {
        parts.push_back(text.substr(at, open - at));
        at = text.find('>', open) + 1;
    }
    parts.push_back(text.substr(at));
    return parts;
}

// Whether one line of `document` holds every part, in order.
bool documented(const std::string& document, const std::vector<std::string>& parts)
{
    std::istringstream lines(document);
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = 0;
        bool all = true;
        for (const std::string& part : parts) {
            at = line.find(part, at);
            if (at == std::string::npos) {
                all = false;
                break;
            }
            at += part.size();
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// The manual page's text without font changes (\fB, \fI, \fP, \fR) and
// with plain hyphens for \-.
std::string without_roff_escapes(const std::string& page)
{
    std::string text;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '-') {
            text += '-';
            ++i;
        } else if (page[i] == '\\' && i + 2 < page.size() && page[i + 1] == 'f' &&
                   std::string_view("BIPR").find(page[i + 2]) != std::string_view::npos) {
            i += 2;
        } else {
            text += page[i];
        }
    }
    return text;
}

class Documents : public testing::TestWithParam<const char*> {};

TEST_P(Documents, ExplainEveryLineTheProgramCanPrint)
{
    const std::string name = GetParam();
    std::string text = read_bytes(native_path(DATL2TXT_SOURCE_DIR "/" + name));
    ASSERT_FALSE(text.empty()) << name << " cannot be read";
    if (name.ends_with(".1.in")) {
        text = without_roff_escapes(text);
    }
    for (const std::string_view message : EVERY_MESSAGE) {
        EXPECT_TRUE(documented(text, fixed_parts(message))) << name << " does not show \"" << message << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(Basic, Documents,
                         testing::Values("packaging/datl2txt.1.in", "packaging/USAGE.txt", "packaging/USAGE-ja.txt"));

} // namespace
