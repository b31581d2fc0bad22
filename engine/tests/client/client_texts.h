// Engine-image texts the client's connection, handshake and demo code read,
// planted with short words of our own by every fixture that runs that code.
#pragma once

#include <utility>

#include "cpu/guest.h"

namespace engine::testing {

inline constexpr std::pair<guest::Address, const char*> kClientConnectionTexts[] = {
    {0x4eb2a0, "loopback"},
    {0x4eb28c, "%i.%i.%i.%i:%i"},
    {0x4e0808, ":"},
    {0x4e233c, "localhost"},
    {0x500a98, ""},
    {0x4dfaf8, "1"},
    {0x4e23a0, "%i"},
    {0x4e2698, "getchallenge"},
    {0x4e26a8, "connect \"%s\""},
    {0x4e26c0, "protocol"},
    {0x4e26b8, "qport"},
    {0x4e2394, "challenge"},
    {0x4e26cc, "net_qport"},
    {0x4e2348, "leftserver"},
    {0x4e28ec, "challengeResponse"},
    {0x4e28a8, "connectResponse"},
    {0x4e2200, "canrecord"},
    {0x4e20ac, "nextdemo"},
    {0x4e21b4, "demos/%s.dem"},
    {0x4e22e4, "demos/%s"},
    {0x4e22f0, ".dem"},
};

}  // namespace engine::testing
