/*
 * Pins down which texts the URI and host-and-port parsers accept, and that an accepted URI prints
 * back unchanged.
 */
#include <gtest/gtest.h>

#include "netcode/Uri.h"

namespace Korvane::Netcode {
namespace {

TEST(Uri, ParsesAndPrintsTheSameText) {
    for (const char* text : {"enet://localhost:7777", "enet://192.168.1.20:7777/room", "memory://host-a:1"}) {
        auto uri = Uri::Parse(text);
        ASSERT_TRUE(uri) << text;
        EXPECT_EQ(uri->ToString(), text);
    }
    auto uri = Uri::Parse("enet://10.0.0.5:4000/x");
    EXPECT_EQ(uri->scheme, "enet");
    EXPECT_EQ(uri->host, "10.0.0.5");
    EXPECT_EQ(uri->port, 4000);
    EXPECT_EQ(uri->path, "/x");
}

TEST(Uri, RefusesMalformedText) {
    // The ports 0 and 70000 fail on range, at either end of 1 to 65535, while x fails as not being
    // a number.
    for (const char* text : {"", "localhost:7777", "://h:1", "enet://", "enet://h:0", "enet://h:70000", "enet://h:x",
                             "enet://h o:1", "enet://h:1:2"}) {
        EXPECT_FALSE(Uri::Parse(text)) << text;
    }
}

TEST(HostAndPort, SplitsOptionalPort) {
    auto a = ParseHostAndPort("127.0.0.1:7777");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "127.0.0.1");
    EXPECT_EQ(a->port, 7777);
    auto b = ParseHostAndPort("server");
    ASSERT_TRUE(b);
    // A missing port is still a successful parse, with the port left unset; "h:" below fails
    // because its colon promises one.
    EXPECT_FALSE(b->port);
    for (const char* bad : {"", ":7777", "h:", "h:99999", "a;b"}) EXPECT_FALSE(ParseHostAndPort(bad)) << bad;
}

}  // namespace
}  // namespace Korvane::Netcode
