// Every line the program can print is explained, in its language, in each
// document that lists them for users: the English lines in the manual page
// and USAGE.txt, the Japanese lines in the Japanese manual page and
// USAGE-ja.txt (the README points to them). The lines come from the
// program's own list of them, so a new message without its documentation
// fails here.

#include "convert/messages.hpp"
#include "platform/text_encoding.hpp"
#include "tests/support/expected_text.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace test_support;

namespace {

// A message's text in `language`, as a document holds it (UTF-8):
// established console text in its one, Japanese, form.
std::string text_of(const Message& message, Language language)
{
    if (language == Language::english && message.kind != MessageKind::established_console) {
        return std::string(message.english);
    }
    std::string bytes(message.japanese.size() * 3, '\0');
    bytes.resize(utf8_of(message.japanese, bytes.data(), bytes.size()));
    return bytes;
}

// The fixed parts of a message, in order: a document may write its
// placeholders as it likes ("<reason>", "\fIreason\fP", "<理由>"). Only
// a line of its own has the prefix.
std::vector<std::string> fixed_parts(const Message& message, Language language)
{
    std::vector<std::string> parts;
    const bool prefixed = message.kind == MessageKind::line;
    std::string text = prefixed ? std::string(MESSAGE_PREFIX) + text_of(message, language) : text_of(message, language);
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
// break points (\:), with plain hyphens for \- and plain spaces for the
// spaces that never break a line (\~ and "\ ").
std::string without_roff_escapes(const std::string& page)
{
    std::string text;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char next = i + 1 < page.size() ? page[i + 1] : '\0';
        if (page[i] != '\\') {
            text += page[i];
        } else if (next == '-') {
            text += '-';
            ++i;
        } else if (next == '~' || next == ' ') {
            text += ' ';
            ++i;
        } else if (next == ':') {
            ++i;
        } else if (next == 'f' && i + 2 < page.size() &&
                   std::string_view("BIPR").find(page[i + 2]) != std::string_view::npos) {
            i += 2;
        } else {
            text += page[i];
        }
    }
    return text;
}

// A usage text (UTF-8) with plain spaces for its no-break spaces (U+00A0).
std::string with_plain_spaces(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\xC2\xA0") == 0) {
            plain += ' ';
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// A document's text as the check reads it: a manual page (".1.in")
// without its escapes, a usage text with plain spaces.
std::string readable_text(const std::string& name, const std::string& bytes)
{
    return name.ends_with(".1.in") ? without_roff_escapes(bytes) : with_plain_spaces(bytes);
}

struct Reading {
    const char* name;
    std::string_view document;
    std::string_view read;
};

TEST(DocumentText, IsReadWithoutMarkupAndWithPlainSpaces)
{
    const Reading readings[] = {
        {"page.1.in", "\\fBdatl2txt\\fP: \\fIreason\\fR", "datl2txt: reason"},
        {"page.1.in", "ulimit \\-v", "ulimit -v"},
        {"page.1.in", "datl.bin\\~と 1\\ バイト", "datl.bin と 1 バイト"},
        {"page.1.in", "ください。\\:cmd", "ください。cmd"},
        {"page.1.in", "\\(lqdone\\(rq", "\\(lqdone\\(rq"},
        {"USAGE-ja.txt", "datl.bin\u00A0と 1\u00A0バイト", "datl.bin と 1 バイト"},
        {"USAGE.txt", "C:\\Tools\\fB", "C:\\Tools\\fB"},
    };
    for (const Reading& reading : readings) {
        EXPECT_EQ(readable_text(reading.name, std::string(reading.document)), reading.read)
            << reading.name << ": " << reading.document;
    }
}

// A document for users, in its language; for Windows (the key prompt is
// Windows' alone) or not; whether it shows Japanese text (the established
// console texts have no other form; the English manual page describes them
// in English words).
struct Document {
    const char* name;
    Language language;
    bool windows;
    bool shows_japanese;
};

// Whether `document` must show `message`.
bool shown_in(const Message& message, const Document& document)
{
    switch (message.kind) {
    case MessageKind::line:
    case MessageKind::suffix:
        return true;
    case MessageKind::established_console:
        return document.shows_japanese;
    case MessageKind::key_prompt:
        return document.windows;
    }
    return true;
}

void PrintTo(const Document& d, std::ostream* os)
{
    *os << d.name;
}

class Documents : public testing::TestWithParam<Document> {};

TEST_P(Documents, ExplainEveryLineTheProgramCanPrint)
{
    const std::string name = GetParam().name;
    std::string text = read_bytes(native_path(DATL2TXT_SOURCE_DIR "/" + name));
    ASSERT_FALSE(text.empty()) << name << " cannot be read";
    text = readable_text(name, text);
    for (const Message& message : EVERY_MESSAGE) {
        if (shown_in(message, GetParam())) {
            EXPECT_TRUE(documented(text, fixed_parts(message, GetParam().language)))
                << name << " does not show \"" << text_of(message, GetParam().language) << '"';
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Basic, Documents,
                         testing::Values(Document{"packaging/datl2txt.1.in", Language::english, false, false},
                                         Document{"packaging/USAGE.txt", Language::english, true, true},
                                         Document{"packaging/datl2txt.ja.1.in", Language::japanese, false, true},
                                         Document{"packaging/USAGE-ja.txt", Language::japanese, true, true}),
                         [](const testing::TestParamInfo<Document>& p) {
                             std::string name = p.param.name;
                             name = name.substr(name.find('/') + 1);
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
