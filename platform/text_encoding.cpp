#include "platform/text_encoding.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// The Shift_JIS (code page 932) bytes of every character beyond ASCII that
// the program's own texts use, by UTF-16 unit, sorted.
struct ShiftJis {
    char16_t unit;
    std::uint16_t bytes;
};
constexpr ShiftJis SHIFT_JIS[] = {
    {0x3001, 0x8141}, {0x3002, 0x8142}, {0x3042, 0x82A0}, {0x3044, 0x82A2}, // 、。あい
    {0x304B, 0x82A9}, {0x304C, 0x82AA}, {0x304D, 0x82AB}, {0x304E, 0x82AC}, // かがきぎ
    {0x304F, 0x82AD}, {0x3051, 0x82AF}, {0x3053, 0x82B1}, {0x3055, 0x82B3}, // くけこさ
    {0x3057, 0x82B5}, {0x3058, 0x82B6}, {0x3059, 0x82B7}, {0x305B, 0x82B9}, // しじすせ
    {0x305D, 0x82BB}, {0x305F, 0x82BD}, {0x3060, 0x82BE}, {0x3061, 0x82BF}, // そただち
    {0x3063, 0x82C1}, {0x3066, 0x82C4}, {0x3067, 0x82C5}, {0x3068, 0x82C6}, // ってでと
    {0x3069, 0x82C7}, {0x306B, 0x82C9}, {0x306E, 0x82CC}, {0x306F, 0x82CD}, // どにのは
    {0x3078, 0x82D6}, {0x307E, 0x82DC}, {0x307F, 0x82DD}, {0x3081, 0x82DF}, // へまみめ
    {0x3082, 0x82E0}, {0x3089, 0x82E7}, {0x308A, 0x82E8}, {0x308B, 0x82E9}, // もらりる
    {0x308C, 0x82EA}, {0x3092, 0x82F0}, {0x3093, 0x82F1}, {0x30A1, 0x8340}, // れをんァ
    {0x30A2, 0x8341}, {0x30A3, 0x8342}, {0x30A4, 0x8343}, {0x30A8, 0x8347}, // アィイエ
    {0x30A9, 0x8348}, {0x30AF, 0x834E}, {0x30B0, 0x834F}, {0x30B5, 0x8354}, // ォクグサ
    {0x30B9, 0x8358}, {0x30BB, 0x835A}, {0x30C0, 0x835F}, {0x30C7, 0x8366}, // スセダデ
    {0x30C8, 0x8367}, {0x30C9, 0x8368}, {0x30CF, 0x836E}, {0x30D0, 0x836F}, // トドハバ
    {0x30D1, 0x8370}, {0x30D5, 0x8374}, {0x30D6, 0x8375}, {0x30D7, 0x8376}, // パフブプ
    {0x30E0, 0x8380}, {0x30E1, 0x8381}, {0x30E2, 0x8382}, {0x30E9, 0x8389}, // ムメモラ
    {0x30EA, 0x838A}, {0x30EB, 0x838B}, {0x30EC, 0x838C}, {0x30ED, 0x838D}, // リルレロ
    {0x30F3, 0x8393}, {0x30FC, 0x815B}, {0x4E2D, 0x9286}, {0x4ED6, 0x91BC}, // ンー中他
    {0x4F5C, 0x8DEC}, {0x500B, 0x8CC2}, {0x5074, 0x91A4}, {0x5165, 0x93FC}, // 作個側入
    {0x5168, 0x9153}, {0x5185, 0x93E0}, {0x51FA, 0x8F6F}, {0x5207, 0x90D8}, // 全内出切
    {0x521D, 0x8F89}, {0x5225, 0x95CA}, {0x529B, 0x97CD}, {0x52B9, 0x8CF8}, // 初別力効
    {0x53D6, 0x8EE6}, {0x53EF, 0x89C2}, {0x540C, 0x93AF}, {0x540D, 0x96BC}, // 取可同名
    {0x5426, 0x94DB}, {0x544A, 0x8D90}, {0x5834, 0x8FEA}, {0x5909, 0x95CF}, // 否告場変
    {0x591A, 0x91BD}, {0x5927, 0x91E5}, {0x5947, 0x8AEF}, {0x5BB9, 0x9765}, // 多大奇容
    {0x5C02, 0x90EA}, {0x5F8C, 0x8CE3}, {0x6210, 0x90AC}, {0x6240, 0x8F8A}, // 専後成所
    {0x62D2, 0x8B91}, {0x63DB, 0x8AB7}, {0x64CD, 0x9180}, {0x6570, 0x9094}, // 拒換操数
    {0x65AD, 0x9266}, {0x66F4, 0x8D58}, {0x66F8, 0x8F91}, {0x6700, 0x8DC5}, // 断更書最
    {0x6A19, 0x9557}, {0x6B62, 0x8E7E}, {0x6E96, 0x8F80}, {0x7121, 0x96B3}, // 標止準無
    {0x751F, 0x90B6}, {0x7528, 0x9770}, {0x767A, 0x94AD}, {0x78BA, 0x8A6D}, // 生用発確
    {0x7A7A, 0x8BF3}, {0x884C, 0x8D73}, {0x8996, 0x8E8B}, {0x8A31, 0x8B96}, // 空行視許
    {0x8AAD, 0x93C7}, {0x8B66, 0x8C78}, {0x8DB3, 0x91AB}, {0x8FBC, 0x8D9E}, // 読警足込
    {0x9001, 0x9197}, {0x9014, 0x9372}, {0x90E8, 0x9594}, {0x91CF, 0x97CA}, // 送途部量
    {0x9577, 0x92B7}, {0x9589, 0x95C2}, {0x958B, 0x8A4A}, // 長閉開
};

static_assert(std::is_sorted(std::begin(SHIFT_JIS), std::end(SHIFT_JIS),
                             [](const ShiftJis& a, const ShiftJis& b) { return a.unit < b.unit; }));

const ShiftJis* shift_jis_entry(char16_t unit)
{
    const ShiftJis* const found = std::lower_bound(std::begin(SHIFT_JIS), std::end(SHIFT_JIS), unit,
                                                   [](const ShiftJis& entry, char16_t u) { return entry.unit < u; });
    return found != std::end(SHIFT_JIS) && found->unit == unit ? found : nullptr;
}

} // namespace

bool has_shift_jis(char16_t unit)
{
    return unit < 0x80 || shift_jis_entry(unit) != nullptr;
}

std::size_t utf8_of(std::u16string_view text, char* bytes, std::size_t room)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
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
        const std::size_t length = entry != nullptr ? 2 : 1;
        if (size + length > room) {
            break;
        }
        if (entry != nullptr) {
            bytes[size++] = static_cast<char>(entry->bytes >> 8);
            bytes[size++] = static_cast<char>(entry->bytes & 0xFF);
        } else {
            bytes[size++] = unit < 0x80 ? static_cast<char>(unit) : '?';
        }
    }
    return size;
}
