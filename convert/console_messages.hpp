// The console's messages, each in every form the console may need (see
// platform/console_output.hpp), each ending in CR LF. The Shift_JIS bytes
// are the established ones; the bytes are spelled as escapes so that they
// never depend on the encoding of the source file.
#pragma once

#include "platform/console_output.hpp"

// "データ変換中..." and CR LF.
inline constexpr ConsoleText START_MESSAGE = {
    "\x83\x66\x81\x5B\x83\x5E\x95\xCF\x8A\xB7\x92\x86\x2E\x2E\x2E\r\n",
    "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE5\xA4\x89\xE6\x8F\x9B\xE4\xB8\xAD\x2E\x2E\x2E\r\n",
    u"\u30C7\u30FC\u30BF\u5909\u63DB\u4E2D...\r\n",
};

// A progress message is the percentage in plain decimal digits, without
// padding and without any cap, then this: "% 完了" and CR LF ("10% 完了",
// "110% 完了").
inline constexpr ConsoleText PROGRESS_SUFFIX = {
    "\x25\x20\x8A\xAE\x97\xB9\r\n",
    "\x25\x20\xE5\xAE\x8C\xE4\xBA\x86\r\n",
    u"% \u5B8C\u4E86\r\n",
};

// After a failure in a console window of the program's own (Windows):
// "何かキーを押すとこのウィンドウを閉じます..." ("press any key to close
// this window") and CR LF.
inline constexpr ConsoleText KEY_PROMPT = {
    "\x89\xBD\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB7\x82\xC6"
    "\x82\xB1\x82\xCC\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xF0"
    "\x95\xC2\x82\xB6\x82\xDC\x82\xB7\x2E\x2E\x2E\x0D\x0A",
    "\xE4\xBD\x95\xE3\x81\x8B\xE3\x82\xAD\xE3\x83\xBC\xE3\x82\x92\xE6"
    "\x8A\xBC\xE3\x81\x99\xE3\x81\xA8\xE3\x81\x93\xE3\x81\xAE\xE3\x82"
    "\xA6\xE3\x82\xA3\xE3\x83\xB3\xE3\x83\x89\xE3\x82\xA6\xE3\x82\x92"
    "\xE9\x96\x89\xE3\x81\x98\xE3\x81\xBE\xE3\x81\x99\x2E\x2E\x2E\x0D"
    "\x0A",
    u"\u4F55\u304B\u30AD\u30FC\u3092\u62BC\u3059\u3068\u3053\u306E\u30A6\u30A3\u30F3\u30C9\u30A6\u3092\u9589\u3058\u307E\u3059...\r\n",
};

// The same for a user whose language is not Japanese.
inline constexpr ConsoleText KEY_PROMPT_ENGLISH = {
    "Press any key to close...\r\n",
    "Press any key to close...\r\n",
    u"Press any key to close...\r\n",
};
