/*
 * Compares file identities and places a stream relative to a named file, keeping an identity that
 * is missing apart from one that differs.
 */
#include "platform/file_identity.hpp"

bool same_file_identity(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume == b.volume && a.index == b.index;
}

StreamPlace place_of_stream(bool named_exists, bool stream_is_disk_file, const std::optional<FileIdentity>& stream,
                            const std::optional<FileIdentity>& named)
{
    if (!named_exists || !stream_is_disk_file) {
        return StreamPlace::elsewhere;
    }
    // Must precede the dereferences below, which need both values.
    if (!stream || !named) {
        return StreamPlace::unknown;
    }
    return same_file_identity(*stream, *named) ? StreamPlace::on_the_file : StreamPlace::elsewhere;
}
