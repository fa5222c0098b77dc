/*
 * Runs two decisions over tables of cases: whether two identities are one file, and where a stream
 * lies relative to a named file. Each row becomes a test of its own, named by its first field, so
 * names must be unique within a table and hold only letters, digits and underscores. The expected
 * answer sits in the row, and both tables build on the same base identity.
 */
#include "platform/file_identity.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Both 32-bit halves of the index are nonzero, so a row can change one alone: 0x17 to 0x18 below,
// 5 to 6 above.
constexpr FileIdentity DATL_BIN{0x1234ABCD, 0x0000000500000017};

struct IdentityCase {
    const char* name;
    FileIdentity other;
    bool same;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// otherwise failures show raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* os)
{
    *os << c.name;
}

class Identities : public testing::TestWithParam<IdentityCase> {};

// One file only when the volume and the whole 64-bit index agree.
TEST_P(Identities, AreOneFileOnlyWhenVolumeAndIndexAgree)
{
    // Asked in both orders, since the answer must not depend on which identity comes first.
    EXPECT_EQ(same_file_identity(DATL_BIN, GetParam().other), GetParam().same);
    EXPECT_EQ(same_file_identity(GetParam().other, DATL_BIN), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Basic, Identities,
    testing::Values(IdentityCase{"SameFile", {0x1234ABCD, 0x0000000500000017}, true},
                    IdentityCase{"SameIndexOtherVolume", {0x1234ABCE, 0x0000000500000017}, false},
                    IdentityCase{"SameIndexVolumeZero", {0, 0x0000000500000017}, false},
                    IdentityCase{"OtherLowHalf", {0x1234ABCD, 0x0000000500000018}, false},
                    IdentityCase{"OtherHighHalf", {0x1234ABCD, 0x0000000600000017}, false}),
    [](const testing::TestParamInfo<IdentityCase>& p) { return p.param.name; });

struct PlaceCase {
    const char* name;
    bool named_exists;
    bool stream_on_disk;
    std::optional<FileIdentity> stream;
    std::optional<FileIdentity> named;
    StreamPlace place;
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamPlaces : public testing::TestWithParam<PlaceCase> {};

// A stream that may be the file counts as taken: what cannot be identified
// is never taken for somewhere else.
TEST_P(StreamPlaces, CountWhatCannotBeIdentifiedAsPerhapsTheFile)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(place_of_stream(c.named_exists, c.stream_on_disk, c.stream, c.named), c.place);
}

// Shares DATL_BIN's volume, so only the index tells them apart.
constexpr FileIdentity ELSEWHERE{0x1234ABCD, 99};

// The flags outrank missing identities: PipeOrConsole differs from StreamNotIdentified only in
// stream_on_disk, yet expects elsewhere instead of unknown.
INSTANTIATE_TEST_SUITE_P(
    Basic, StreamPlaces,
    testing::Values(PlaceCase{"TheFileItself", true, true, DATL_BIN, DATL_BIN, StreamPlace::on_the_file},
                    PlaceCase{"AnotherFile", true, true, ELSEWHERE, DATL_BIN, StreamPlace::elsewhere},
                    PlaceCase{"StreamNotIdentified", true, true, std::nullopt, DATL_BIN, StreamPlace::unknown},
                    PlaceCase{"NamedNotIdentified", true, true, ELSEWHERE, std::nullopt, StreamPlace::unknown},
                    PlaceCase{"NeitherIdentified", true, true, std::nullopt, std::nullopt, StreamPlace::unknown},
                    PlaceCase{"PipeOrConsole", true, false, std::nullopt, DATL_BIN, StreamPlace::elsewhere},
                    PlaceCase{"NoSuchFile", false, true, std::nullopt, std::nullopt, StreamPlace::elsewhere}),
    [](const testing::TestParamInfo<PlaceCase>& p) { return p.param.name; });

} // namespace
