#include "platform/text_encoding.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The Shift_JIS (code page 932) bytes of every character beyond ASCII that
// the program's own texts use, by UTF-16 unit, sorted; a test holds each
// pair to Python's cp932 codec (tests/model/shift_jis_pairs.py).
struct ShiftJis {
    char16_t unit;
    // Lead byte in the high half, trail byte in the low half: 0x82A0 is written as 0x82, then
    // 0xA0.
    std::uint16_t bytes;
};
constexpr ShiftJis SHIFT_JIS[] = {
    {0x3001, 0x8141}, {0x3002, 0x8142}, {0x3042, 0x82A0}, {0x3044, 0x82A2}, // 、。あい
    {0x3046, 0x82A4}, {0x3048, 0x82A6}, {0x304B, 0x82A9}, {0x304C, 0x82AA}, // うえかが
    {0x304D, 0x82AB}, {0x304E, 0x82AC}, {0x304F, 0x82AD}, {0x3051, 0x82AF}, // きぎくけ
    {0x3053, 0x82B1}, {0x3055, 0x82B3}, {0x3057, 0x82B5}, {0x3058, 0x82B6}, // こさしじ
    {0x3059, 0x82B7}, {0x305B, 0x82B9}, {0x305D, 0x82BB}, {0x305F, 0x82BD}, // すせそた
    {0x3060, 0x82BE}, {0x3061, 0x82BF}, {0x3063, 0x82C1}, {0x3066, 0x82C4}, // だちって
    {0x3067, 0x82C5}, {0x3068, 0x82C6}, {0x3069, 0x82C7}, {0x306A, 0x82C8}, // でとどな
    {0x306B, 0x82C9}, {0x306E, 0x82CC}, {0x306F, 0x82CD}, {0x307B, 0x82D9}, // にのはほ
    {0x307E, 0x82DC}, {0x307F, 0x82DD}, {0x3081, 0x82DF}, {0x3082, 0x82E0}, // まみめも
    {0x3084, 0x82E2}, {0x3089, 0x82E7}, {0x308A, 0x82E8}, {0x308B, 0x82E9}, // やらりる
    {0x308C, 0x82EA}, {0x308D, 0x82EB}, {0x3092, 0x82F0}, {0x3093, 0x82F1}, // れろをん
    {0x30A1, 0x8340}, {0x30A2, 0x8341}, {0x30A3, 0x8342}, {0x30A4, 0x8343}, // ァアィイ
    {0x30A6, 0x8345}, {0x30A8, 0x8347}, {0x30A9, 0x8348}, {0x30AD, 0x834C}, // ウエォキ
    {0x30AF, 0x834E}, {0x30B0, 0x834F}, {0x30B3, 0x8352}, {0x30B5, 0x8354}, // クグコサ
    {0x30B7, 0x8356}, {0x30B9, 0x8358}, {0x30BB, 0x835A}, {0x30BF, 0x835E}, // シスセタ
    {0x30C0, 0x835F}, {0x30C6, 0x8365}, {0x30C7, 0x8366}, {0x30C8, 0x8367}, // ダテデト
    {0x30C9, 0x8368}, {0x30CF, 0x836E}, {0x30D0, 0x836F}, {0x30D1, 0x8370}, // ドハバパ
    {0x30D4, 0x8373}, {0x30D5, 0x8374}, {0x30D7, 0x8376}, {0x30E0, 0x8380}, // ピフプム
    {0x30E1, 0x8381}, {0x30E2, 0x8382}, {0x30E9, 0x8389}, {0x30EA, 0x838A}, // メモラリ
    {0x30EB, 0x838B}, {0x30EC, 0x838C}, {0x30ED, 0x838D}, {0x30F3, 0x8393}, // ルレロン
    {0x30FC, 0x815B}, {0x4E0A, 0x8FE3}, {0x4E2D, 0x9286}, {0x4E86, 0x97B9}, // ー上中了
    {0x4F55, 0x89BD}, {0x4F5C, 0x8DEC}, {0x4F7F, 0x8E67}, {0x500B, 0x8CC2}, // 何作使個
    {0x5074, 0x91A4}, {0x5148, 0x90E6}, {0x5165, 0x93FC}, {0x5168, 0x9153}, // 側先入全
    {0x5185, 0x93E0}, {0x51FA, 0x8F6F}, {0x5207, 0x90D8}, {0x521D, 0x8F89}, // 内出切初
    {0x5224, 0x94BB}, {0x5225, 0x95CA}, {0x529B, 0x97CD}, {0x52B9, 0x8CF8}, // 判別力効
    {0x53D6, 0x8EE6}, {0x53EF, 0x89C2}, {0x5408, 0x8D87}, {0x540C, 0x93AF}, // 取可合同
    {0x540D, 0x96BC}, {0x5426, 0x94DB}, {0x544A, 0x8D90}, {0x5728, 0x8DDD}, // 名否告在
    {0x5834, 0x8FEA}, {0x5909, 0x95CF}, {0x591A, 0x91BD}, {0x5927, 0x91E5}, // 場変多大
    {0x5947, 0x8AEF}, {0x5B8C, 0x8AAE}, {0x5BB9, 0x9765}, {0x5C02, 0x90EA}, // 奇完容専
    {0x5F15, 0x88F8}, {0x5F8C, 0x8CE3}, {0x6210, 0x90AC}, {0x62BC, 0x899F}, // 引後成押
    {0x62D2, 0x8B91}, {0x63A2, 0x9254}, {0x63DB, 0x8AB7}, {0x64CD, 0x9180}, // 拒探換操
    {0x6570, 0x9094}, {0x65AD, 0x9266}, {0x66F4, 0x8D58}, {0x66F8, 0x8F91}, // 数断更書
    {0x6700, 0x8DC5}, {0x6A19, 0x9557}, {0x6B62, 0x8E7E}, {0x6E96, 0x8F80}, // 最標止準
    {0x7121, 0x96B3}, {0x73FE, 0x8CBB}, {0x751F, 0x90B6}, {0x7528, 0x9770}, // 無現生用
    {0x767A, 0x94AD}, {0x78BA, 0x8A6D}, {0x7A7A, 0x8BF3}, {0x884C, 0x8D73}, // 発確空行
    {0x8996, 0x8E8B}, {0x8A31, 0x8B96}, {0x8A8D, 0x9446}, {0x8AAD, 0x93C7}, // 視許認読
    {0x8B66, 0x8C78}, {0x8D85, 0x92B4}, {0x8DB3, 0x91AB}, {0x8FBC, 0x8D9E}, // 警超足込
    {0x9001, 0x9197}, {0x9014, 0x9372}, {0x90E8, 0x9594}, {0x91CF, 0x97CA}, // 送途部量
    {0x9577, 0x92B7}, {0x9589, 0x95C2}, {0x958B, 0x8A4A}, {0x9650, 0x8CC0}, // 長閉開限
};

// The binary search below relies on this order, so a misplaced entry stops the build instead of
// making lookups miss.
static_assert(std::is_sorted(std::begin(SHIFT_JIS), std::end(SHIFT_JIS),
                             [](const ShiftJis& a, const ShiftJis& b) { return a.unit < b.unit; }));

const ShiftJis* shift_jis_entry(char16_t unit)
{
    const ShiftJis* const found = std::lower_bound(std::begin(SHIFT_JIS), std::end(SHIFT_JIS), unit,
                                                   [](const ShiftJis& entry, char16_t u) { return entry.unit < u; });
    // The search gives the first entry not below the unit, which may be another character or the
    // end of the table. For 0x3043 it lands on 0x3044, and the equality test turns that into
    // nullptr.
    return found != std::end(SHIFT_JIS) && found->unit == unit ? found : nullptr;
}

} // namespace

bool has_shift_jis(char16_t unit)
{
    // Asks the table alone, so on Windows shift_jis_of may still encode a unit for which this is
    // false.
    return unit < 0x80 || shift_jis_entry(unit) != nullptr;
}

std::size_t utf8_of(std::u16string_view text, char* bytes, std::size_t room)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the
            // low half, which would otherwise come round again as a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (code >= 0xD800 && code < 0xE000) {
            // The unit after a lone high surrogate is not consumed; the next round converts it on
            // its own.
            code = 0xFFFD;
        }
        // Built here first, so that a character too long for the room leaves no partial bytes in
        // the caller's buffer. 0x3042 becomes 0xE3 0x81 0x82.
        char encoded[4];
        std::size_t length = 0;
        if (code < 0x80) {
            encoded[length++] = static_cast<char>(code);
        } else if (code < 0x800) {
            encoded[length++] = static_cast<char>(0xC0 | code >> 6);
            encoded[length++] = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            encoded[length++] = static_cast<char>(0xE0 | code >> 12);
            encoded[length++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            encoded[length++] = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            encoded[length++] = static_cast<char>(0xF0 | code >> 18);
            encoded[length++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
            encoded[length++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            encoded[length++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        // Stops instead of skipping: a shorter character further on might still fit and would then
        // follow a gap.
        if (size + length > room) {
            break;
        }
        std::copy_n(encoded, length, bytes + size);
        size += length;
    }
    return size;
}

std::size_t shift_jis_of(std::u16string_view text, char* bytes, std::size_t room)
{
    std::size_t size = 0;
    for (const char16_t unit : text) {
        const ShiftJis* const entry = unit < 0x80 ? nullptr : shift_jis_entry(unit);
        // Zero means no double-byte form; no table entry has that value.
        std::uint16_t double_byte = entry != nullptr ? entry->bytes : 0;
#if defined(_WIN32)
        // The system's own words (a reason in Windows' words) may use any
        // character: code page 932 has its form, where Windows has it.
        if (unit >= 0x80 && entry == nullptr) {
            const wchar_t wide = static_cast<wchar_t>(unit);
            char pair[2];
            BOOL lost = FALSE;
            // Only a two-byte result without substitution counts. A character with a one-byte
            // form, such as half-width katakana, ends as a question mark.
            if (WideCharToMultiByte(932, 0, &wide, 1, pair, 2, nullptr, &lost) == 2 && !lost) {
                double_byte = static_cast<std::uint16_t>(static_cast<unsigned char>(pair[0]) << 8 |
                                                         static_cast<unsigned char>(pair[1]));
            }
        }
#endif
        const std::size_t length = double_byte != 0 ? 2 : 1;
        if (size + length > room) {
            break;
        }
        if (double_byte != 0) {
            bytes[size++] = static_cast<char>(double_byte >> 8);
            bytes[size++] = static_cast<char>(double_byte & 0xFF);
        } else {
            bytes[size++] = unit < 0x80 ? static_cast<char>(unit) : '?';
        }
    }
    return size;
}

std::size_t euc_jp_of_shift_jis(std::string_view shift_jis, char* bytes, std::size_t room)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < shift_jis.size(); ++i) {
        const unsigned first = static_cast<unsigned char>(shift_jis[i]);
        const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xEF);
        // A lead byte at the very end has no trail byte to pair with, so it is replaced like any
        // other byte that cannot be converted.
        if (!lead || i + 1 == shift_jis.size()) {
            if (size == room) {
                break;
            }
            bytes[size++] = first < 0x80 ? static_cast<char>(first) : '?';
            continue;
        }
        const unsigned second = static_cast<unsigned char>(shift_jis[++i]);
        if (size + 2 > room) {
            break;
        }
        // Each lead byte covers two JIS rows: the first takes trail bytes
        // 0x40-0x9E (less 0x7F), the second 0x9F-0xFC.
        const unsigned second_row = second >= 0x9F ? 1 : 0;
        // Subtracting 0xC1 from the upper leads closes the gap between 0x9F and 0xE0, so 0xE0
        // counts as 31, right after 30. For 0x82A0 the row is 2 + 0x21 + 1 = 0x24 and the cell
        // 0xA0 - 0x7E = 0x22, written as 0xA4 0xA2.
        const unsigned row = ((first - (first <= 0x9F ? 0x81 : 0xC1)) << 1) + 0x21 + second_row;
        // Trail bytes skip 0x7F, so those from 0x80 up subtract one more: 0x7E gives 0x5F and 0x80
        // gives 0x60, with no hole.
        const unsigned cell = second_row != 0 ? second - 0x7E : second - (second >= 0x80 ? 0x20 : 0x1F);
        bytes[size++] = static_cast<char>(row | 0x80);
        bytes[size++] = static_cast<char>(cell | 0x80);
    }
    return size;
}

std::size_t euc_jp_of(std::u16string_view text, char* bytes, std::size_t room)
{
    std::size_t size = 0;
    for (const char16_t unit : text) {
        char shift_jis[2];
        // One unit needs at most two bytes, so this small buffer never cuts a character short.
        const std::size_t length = shift_jis_of({&unit, 1}, shift_jis, sizeof shift_jis);
        const std::size_t put = euc_jp_of_shift_jis({shift_jis, length}, bytes + size, room - size);
        // The EUC-JP form is as long as the Shift_JIS one, so a smaller count means that the room
        // ran out.
        if (put < length) {
            break;
        }
        size += put;
    }
    return size;
}

std::size_t utf16_of_utf8(std::string_view bytes, char16_t* units, std::size_t room)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte_at = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
        const unsigned lead = byte_at(i);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                                                            : 0;
        std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool whole = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (byte_at(i + k) & 0xC0) == 0x80;
            code = code << 6 | (byte_at(i + k) & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!whole || code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            code = 0xFFFD;
            i += 1;
        } else {
            i += length;
        }
        const std::size_t needed = code >= 0x10000 ? 2 : 1;
        if (size + needed > room) {
            break;
        }
        if (needed == 2) {
            units[size++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units[size++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units[size++] = static_cast<char16_t>(code);
        }
    }
    return size;
}
