// Texts and numbers of the engine image that several subsystems read, named
// by what they hold or what they name.
#pragma once

#include "cpu/guest.h"

namespace engine {

using guest::Address;

// Numbers, named by their value. Readers keep their own float or double
// width: an address read both ways stays read both ways.
inline constexpr Address kZeroF = 0x4d5338;              // f32 0.0
inline constexpr Address kOneD = 0x4d5390;               // f64 1.0
inline constexpr Address kHalfF = 0x4d53dc;              // f32 0.5
inline constexpr Address kOneF = 0x4d53e8;               // f32 1.0
inline constexpr Address kMsToSecondsD = 0x4d5680;       // f64: milliseconds to seconds
inline constexpr Address kHalfD = 0x4d5688;              // f64 0.5
inline constexpr Address kMillisecondsPerSecondF = 0x4d56c8;  // f32: seconds to milliseconds
inline constexpr Address kQuarterD = 0x4d56d0;           // f64 0.25
inline constexpr Address kMinusOneF = 0x4d5700;          // f32 -1.0
inline constexpr Address kZeroD = 0x4d5738;              // f64 0.0
inline constexpr Address kMsToSecondsF = 0x4d5740;       // f32: milliseconds to seconds
inline constexpr Address kByteScaleF = 0x4d577c;         // f32: a unit colour channel to a byte
inline constexpr Address kDegreesToRadiansD = 0x4d57b0;  // f64
inline constexpr Address kInverseByteScaleF = 0x4d5f18;  // f32: a colour byte to a unit channel
inline constexpr Address kZeroVector = 0x667264;         // f32[3], all 0

// Numbers the image keeps once for unrelated uses. Each is named by one use;
// the other uses name their own role after it.
inline constexpr Address kTabSpaces = 0x4d55b0;              // f32: space widths a tab advances
inline constexpr Address kRandomFractionScale = 0x4d566c;    // f32: rand() to a unit fraction
inline constexpr Address kMilesVolumeScale = 0x4d56a0;       // f32: a unit volume to the Miles volume
inline constexpr Address kSampleFractionScale = 0x4d56a4;    // f32: a sample step to its fixed-point fraction
inline constexpr Address kJoystickScaleD = 0x4d56b0;         // f64
inline constexpr Address kFadeScaleD = 0x4d56c0;             // f64: applied to a fade duration
inline constexpr Address kSamePointLimit = 0x4d5708;         // f64
inline constexpr Address kFirstTriangleLimit = 0x4d5710;     // f64
inline constexpr Address kLightSortLimit = 0x4d5718;         // f32
inline constexpr Address kFarLightDistance = 0x4d571c;       // f32: length of a ray toward a light
inline constexpr Address kWarpPositionD = 0x4d5748;          // f64: position scale of a sine warp
inline constexpr Address kRingRadians = 0x4d5780;            // f64
inline constexpr Address kRingDegrees = 0x4d5788;            // f64
inline constexpr Address kSkeletonRotationScale = 0x4d57dc;  // f32: a packed bone rotation key to its value
inline constexpr Address kSkeletonPositionScale = 0x4d57e0;  // f32: a packed bone position key to its value
inline constexpr Address kAudibleRadiusFactor = 0x4d5ea0;    // f32: a sound's minimum distance to its audible radius
inline constexpr Address kSubdivisionScale = 0x4d5ed8;       // f32
inline constexpr Address kViewAngleFactor = 0x4d5f00;        // f32
inline constexpr Address kFacingEpsilon = 0x4d5f20;          // f32
inline constexpr Address kGlyphValueScale = 0x4d5f30;        // f64: scales every glyph value of a font file
inline constexpr Address kFogRampBase = 0x4d5f40;            // f64
inline constexpr Address kFogSBias = 0x4d5f48;               // f64
inline constexpr Address kMinimumAmbient = 0x4d5f50;         // f32
inline constexpr Address kSpecularScaleD = 0x4d5f60;         // f64
inline constexpr Address kAnimationScale = 0x4d5f80;         // f32
inline constexpr Address kDebugHeight = 0x4d5fcc;            // f32
inline constexpr Address kSpotEdgeSlope = 0x4d604c;          // f32: slope of the soft edge of a spot cone

// Plain texts and formats
inline constexpr Address kTextEmpty = 0x500a98;
inline constexpr Address kTextZero = 0x4df958;
inline constexpr Address kTextOne = 0x4dfaf8;
inline constexpr Address kTextTwo = 0x4dfae8;
inline constexpr Address kTextNone = 0x4de680;
inline constexpr Address kTextLineEnd = 0x4e0864;
inline constexpr Address kTextSeparator = 0x4df728;         // between words; also a delimiter set
inline constexpr Address kTextDashedLine = 0x4e5770;        // ends a listing
inline constexpr Address kTextStringFormat = 0x4e0c6c;      // (text)
inline constexpr Address kTextIntegerFormat = 0x4df4d4;     // (integer)
inline constexpr Address kTextDecimalFormat = 0x4e23a0;     // (integer)
inline constexpr Address kTextNumberListItem = 0x4e12d0;    // (integer) followed by a space
inline constexpr Address kTextSpacedWordFormat = 0x4e2eb8;  // (text) after a space

// Texts the image keeps once for unrelated uses, named by one use.
inline constexpr Address kTextBlockOpen = 0x4de990;   // a script block's opening word
inline constexpr Address kTextBlockClose = 0x4de9a8;  // a script block's closing word
inline constexpr Address kTextClassLine = 0x4df79c;
inline constexpr Address kTextSharedKeyword = 0x4e0f14;
inline constexpr Address kTextTeardownEnd = 0x4e2d84;
inline constexpr Address kTextTraceItem = 0x4e3460;   // (position, label)
inline constexpr Address kTextMessageHeader = 0x4e366c;
inline constexpr Address kTextCannotSeek = 0x4e3b6c;
inline constexpr Address kTextCannotOpen = 0x4e3bcc;
inline constexpr Address kTextStatusPing = 0x4eca34;
inline constexpr Address kTextModelFileEnding = 0x4ed300;
inline constexpr Address kTextEndWord = 0x4ee468;
inline constexpr Address kTextProcessorName = 0x4f13f0;
inline constexpr Address kTextFailed = 0x4f2208;
inline constexpr Address kTextGlInfoName = 0x4f3f10;  // the GL information variable's name

// Paths and files
inline constexpr Address kTextSecondWriteMode = 0x4e4f54;  // a file mode for writing anew, the other one of two
inline constexpr Address kTextPathSeparator = 0x4df964;
inline constexpr Address kTextCurrentFolder = 0x4df968;
inline constexpr Address kTextParentFolder = 0x4e06e8;    // a name holding it is refused
inline constexpr Address kTextPathJoinFormat = 0x4e51f4;  // (folder, name)
inline constexpr Address kTextMapFileFormat = 0x4e12c4;   // (map base name)
inline constexpr Address kConfigExtension = 0x4e40c8;
inline constexpr Address kTextSaveHeader = 0x4e0804;      // the save's header file; also a file ending
inline constexpr Address kTextPath = 0x4e5708;            // the search-path command and script keyword
inline constexpr Address kTextWeight = 0x4e0ea0;          // a script keyword

// Network: connection words, info keys and address texts
inline constexpr Address kTextGetChallenge = 0x4e2698;
inline constexpr Address kTextDisconnect = 0x4e11f4;
inline constexpr Address kTextChallengeKey = 0x4e2394;
inline constexpr Address kTextPortIdKey = 0x4e26b8;
inline constexpr Address kTextProtocolKey = 0x4e26c0;       // also the protocol variable's name
inline constexpr Address kTextPortSeparator = 0x4e0808;
inline constexpr Address kTextLocalHost = 0x4e233c;         // the loopback name; also any local interface
inline constexpr Address kTextResolving = 0x4e23e0;         // (host name)
inline constexpr Address kTextResolvedAddress = 0x4e23a4;   // (name, four address bytes, port)
inline constexpr Address kTextServerNameFormat = 0x4e2658;  // (server or map name)

// Commands and console variable names
inline constexpr Address kTextRestartMap = 0x4e11b8;  // the restart-map command; also a script keyword
inline constexpr Address kTextMapName = 0x4df9cc;
inline constexpr Address kTextMapLabel = 0x4e2334;
inline constexpr Address kTextKillServer = 0x4e22f8;
inline constexpr Address kTextGateName = 0x4e2348;    // the variable that gates locked variables
inline constexpr Address kTextPausedName = 0x4e25c4;
inline constexpr Address kTextServerIdName = 0x4e358c;
inline constexpr Address kTextArchiveListName = 0x4e3584;
inline constexpr Address kTextRestrictName = 0x4e2428;
inline constexpr Address kTextPortIdName = 0x4e26cc;
inline constexpr Address kTextBasePathName = 0x4e5758;

}  // namespace engine
