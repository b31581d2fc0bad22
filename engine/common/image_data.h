// Texts and numbers of the engine image that several subsystems read, named
// by what they hold or what they name.
#pragma once

#include "cpu/guest.h"

namespace engine {

using guest::Address;

// Numbers
inline constexpr Address kZeroF = 0x4d5338;  // f32 0.0
inline constexpr Address kOneF = 0x4d53e8;   // f32 1.0
inline constexpr Address kOneD = 0x4d5390;   // f64 1.0
inline constexpr Address kZeroVector = 0x667264;  // f32[3], all 0

// Plain texts and formats
inline constexpr Address kTextEmpty = 0x500a98;
inline constexpr Address kTextZero = 0x4df958;
inline constexpr Address kTextOne = 0x4dfaf8;
inline constexpr Address kTextNone = 0x4de680;
inline constexpr Address kTextLineEnd = 0x4e0864;
inline constexpr Address kTextSeparator = 0x4df728;      // between words; also a delimiter set
inline constexpr Address kTextDashedLine = 0x4e5770;     // ends a listing
inline constexpr Address kTextStringFormat = 0x4e0c6c;   // (text)
inline constexpr Address kTextIntegerFormat = 0x4df4d4;  // (integer)
inline constexpr Address kTextDecimalFormat = 0x4e23a0;  // (integer)
inline constexpr Address kTextNumberListItem = 0x4e12d0; // (integer) followed by a space
inline constexpr Address kTextSpacedWordFormat = 0x4e2eb8; // (text) after a space

// Paths and files
inline constexpr Address kTextPathSeparator = 0x4df964;
inline constexpr Address kTextCurrentFolder = 0x4df968;
inline constexpr Address kTextParentFolder = 0x4e06e8;   // a name holding it is refused
inline constexpr Address kTextPathJoinFormat = 0x4e51f4; // (folder, name)
inline constexpr Address kTextMapFileFormat = 0x4e12c4;  // (map base name)
inline constexpr Address kConfigExtension = 0x4e40c8;
inline constexpr Address kTextSaveHeader = 0x4e0804;     // the save's header file; also a file ending
inline constexpr Address kTextPath = 0x4e5708;           // the search-path command and script keyword
inline constexpr Address kTextWeight = 0x4e0ea0;         // a script keyword

// Network: connection words, info keys and address texts
inline constexpr Address kTextGetChallenge = 0x4e2698;
inline constexpr Address kTextDisconnect = 0x4e11f4;
inline constexpr Address kTextChallengeKey = 0x4e2394;
inline constexpr Address kTextPortIdKey = 0x4e26b8;
inline constexpr Address kTextProtocolKey = 0x4e26c0;    // also the protocol variable's name
inline constexpr Address kTextPortSeparator = 0x4e0808;
inline constexpr Address kTextLocalHost = 0x4e233c;       // the loopback name; also any local interface
inline constexpr Address kTextResolving = 0x4e23e0;        // (host name)
inline constexpr Address kTextResolvedAddress = 0x4e23a4;  // (name, four address bytes, port)
inline constexpr Address kTextServerNameFormat = 0x4e2658; // (server or map name)

// Commands and console variable names
inline constexpr Address kTextRestartMap = 0x4e11b8;     // the restart-map command; also a script keyword
inline constexpr Address kTextMapName = 0x4df9cc;
inline constexpr Address kTextMapLabel = 0x4e2334;
inline constexpr Address kTextKillServer = 0x4e22f8;
inline constexpr Address kTextGateName = 0x4e2348;       // the variable that gates locked variables
inline constexpr Address kTextPausedName = 0x4e25c4;
inline constexpr Address kTextServerIdName = 0x4e358c;
inline constexpr Address kTextArchiveListName = 0x4e3584;
inline constexpr Address kTextRestrictName = 0x4e2428;
inline constexpr Address kTextPortIdName = 0x4e26cc;
inline constexpr Address kTextBasePathName = 0x4e5758;

}  // namespace engine
