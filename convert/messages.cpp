#include "convert/messages.hpp"

#include "platform/standard_stream.hpp"

#include <algorithm>

std::string fill(std::string_view message, std::string_view value)
{
    std::string line(message);
    for (const std::string_view placeholder : {"<file>", "<reason>", "<count>"}) {
        if (const std::size_t at = line.find(placeholder); at != std::string::npos) {
            return line.replace(at, placeholder.size(), value);
        }
    }
    return line;
}

std::size_t message_bytes(std::string_view line, char (&bytes)[MESSAGE_BYTES])
{
    const std::size_t kept = std::min(line.size(), MESSAGE_BYTES - MESSAGE_PREFIX.size() - 1);
    std::copy(MESSAGE_PREFIX.begin(), MESSAGE_PREFIX.end(), bytes);
    std::copy_n(line.begin(), kept, bytes + MESSAGE_PREFIX.size());
    bytes[MESSAGE_PREFIX.size() + kept] = '\n';
    return MESSAGE_PREFIX.size() + kept + 1;
}

void print_message(std::FILE* stream, std::string_view line)
{
    char bytes[MESSAGE_BYTES];
    write_line_within(stream, {bytes, message_bytes(line, bytes)});
}
