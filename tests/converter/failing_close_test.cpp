// Linked with the failing-close shim, so that closing any newstate.dec reports EIO: the
// component tells that through its result code, and its caller goes on running.
#include "converter_test_support.h"
#include "gzip_file.h"
#include "packrelay_protocol.h"

#include <gtest/gtest.h>

namespace packrelay {
namespace {

using namespace packrelay::testing;
using protocol::Code;
using protocol::GzipResult;

TEST(GunzipFileClose, FailedCloseOfTheDestinationIsItsResultCode) {
    TempDir dir;
    const std::string plain = SampleData(40000, 3);
    WriteBytes(dir / "plain", plain);
    const std::string work = dir / std::string(protocol::kWorkFileName);
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip source" : "plain source");
        ASSERT_EQ(Shell((gzip ? "gzip -c " : "cat ") + Quote(dir / "plain") + " > " +
                        Quote(dir / "game.000")),
                  0);
        TGzip component;
        component.SetWindowOnError(false);
        component.SetDeleteSource(true);
        component.SetFileSource(dir / "game.000");
        component.SetFileDestination(work);
        EXPECT_EQ(component.GunzipFile(), Code(GzipResult::DestinationNotClosed));
        EXPECT_EQ(component.LastError(), std::errc::io_error);
        EXPECT_EQ(ReadBytes(work), plain);
        EXPECT_TRUE(fs::exists(dir / "game.000")); // kept: the copy may be incomplete on disk
    }
}

} // namespace
} // namespace packrelay
