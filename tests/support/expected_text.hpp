// What the program must write, from sources that share no code with it: the
// line of every code as the independent model (tests/model) wrote it to
// tests/data/every-code-lines.txt, and the console messages as fixed bytes.
#pragma once

#include "codec/sample_codec.hpp"
#include "tests/support/test_support.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// A path of the build machine as this platform's programs see it: under
// wine a Linux path is on drive Z:.
inline std::string native_path(std::string path)
{
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

// One Japanese line as tests/data/japanese-lines.tsv holds it (fixed bytes):
// the row of the English template `english` and the value `value`, in the
// form `form` ("utf8", "shift_jis" or "utf16be"), without the torn suffix,
// and its line break (ERROR_LINE_END) in that form.
inline std::string japanese_line(const std::string& english, const std::string& value, const std::string& form)
{
    const std::string table = read_bytes(native_path(DATL2TXT_SOURCE_DIR "/tests/data/japanese-lines.tsv"));
    const std::string key = english + "\t" + value + "\t0\t";
    const std::size_t at = table.find("\n" + key);
    if (at == std::string::npos) {
        throw std::runtime_error("no Japanese line for " + english);
    }
    std::size_t start = at + 1 + key.size();
    const int column = form == "utf8" ? 0 : form == "shift_jis" ? 1 : form == "utf16" ? 2 : 3;
    for (int i = 0; i < column; ++i) {
        start = table.find('\t', start) + 1;
    }
    const std::string hex = table.substr(start, table.find_first_of("\t\n", start) - start);
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    for (const char c : ERROR_LINE_END) {
        bytes += column == 2 ? std::string(1, '\0') + c : std::string(1, c);
    }
    return bytes;
}

// The line (text and CR LF) of every code, indexed by the code's 16 bits as
// an unsigned number (0..32767, then -32768..-1 as 32768..65535).
inline const std::vector<std::string>& model_code_lines()
{
    static const std::vector<std::string> lines = [] {
        const std::string text = read_bytes(native_path(DATL2TXT_SOURCE_DIR "/tests/data/every-code-lines.txt"));
        std::vector<std::string> by_code(65536);
        std::size_t at = 0;
        for (std::int32_t code = -32768; code <= 32767; ++code) {
            const std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                throw std::runtime_error("tests/data/every-code-lines.txt is short");
            }
            by_code[static_cast<std::uint16_t>(code)] = text.substr(at, end + 2 - at);
            at = end + 2;
        }
        return by_code;
    }();
    return lines;
}

inline const std::string& model_line(SampleCode code)
{
    return model_code_lines()[static_cast<std::uint16_t>(code)];
}

inline const std::string HEADER = "50\r\n48\r\n500\r\n";

// How many samples' lines a text of dat.txt holds whole: its line breaks
// past the header's.
inline std::size_t samples_in(const std::string& text)
{
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return breaks < 3 ? 0 : breaks - 3;
}

// What dat.txt must hold for the complete samples of the sample file bytes.
inline std::string expected_output(const std::string& bytes)
{
    std::string text = HEADER;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        text += model_line(static_cast<SampleCode>(static_cast<std::uint16_t>(low | high << 8)));
    }
    return text;
}

// "データ変換中..." and CR LF in Shift_JIS.
inline const std::string START_SJIS = "\x83\x66\x81\x5B\x83\x5E\x95\xCF\x8A\xB7\x92\x86...\r\n";

// "<percent>% 完了" and CR LF in Shift_JIS, for 10%, 20%, ... up to `up_to`.
inline std::string progress_lines_sjis(int up_to)
{
    std::string text;
    for (int p = 10; p <= up_to; p += 10) {
        text += std::to_string(p) + "% \x8A\xAE\x97\xB9\r\n";
    }
    return text;
}

// The same two messages in UTF-8, as a terminal in a UTF-8 locale shows them.
inline const std::string START_UTF8 =
    "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE5\xA4\x89\xE6\x8F\x9B\xE4\xB8\xAD...\r\n";

inline std::string progress_lines_utf8(int up_to)
{
    std::string text;
    for (int p = 10; p <= up_to; p += 10) {
        text += std::to_string(p) + "% \xE5\xAE\x8C\xE4\xBA\x86\r\n";
    }
    return text;
}

} // namespace test_support
