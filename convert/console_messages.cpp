/*
 * Builds one progress line from decimal digits, fixed Shift_JIS bytes and CR LF.
 */
#include "convert/console_messages.hpp"

#include "convert/line_break.hpp"

std::string progress_message(std::int32_t percentage)
{
    // "% " then "完了" in Shift_JIS.
    return std::to_string(percentage) + "\x25\x20" "\x8A\xAE\x97\xB9" + LINE_BREAK;
}
