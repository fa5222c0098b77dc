#include "convert/messages.hpp"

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

void print_message(std::FILE* stream, std::string_view line)
{
    std::fwrite(MESSAGE_PREFIX.data(), 1, MESSAGE_PREFIX.size(), stream);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
