#pragma once
// The 16 x 16 pictures of the user list: level icons (four frames each), microphone marks, the camera and
// the banned-from-speaking marks, and the badge pictures of the level and rank codes.
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace icons {

enum class Shape {
    Neutral, Person, VBadge, Diamond, Ingot, Shield, Star, Trophy, Heart, Mic, Tiara, Crown, House, Castle,
    Medallion, Gear, Headset,
};

struct Style
{
    Shape shape = Shape::Neutral;
    QColor base;
    QString glyph; // character or digit drawn over the shape
};

constexpr int kIconSize = 16;
constexpr int kFrames = 4;

// Picture tiles of the user list strips.
constexpr int kHeadTiles = 39;        // 0..38 small heads
constexpr int kBannedTile = 39;
constexpr int kCameraTile = 41;       // 41 + microphone state gives 42..45
constexpr int kLevelStripTiles = 47;  // "UserLevel"
constexpr int kFirstLevelBase = 47;   // "UserOrder" starts here in the joined list
constexpr int kLevelIcons = 30;       // bases 47, 51, ..., 163

// Style of the level icon whose four frames start at `base` in the joined list; a neutral mark for the
// bases no rule selects.
Style levelIconStyle(int base);
// Frame 0..3 of an icon (transparent ARGB). Frame 0 is the resting picture, 1..3 carry a moving shine.
QImage iconFrame(const Style &style, int frame);

// Microphone marks: kind 1 public, 2 private for everybody, 3 private for VIP, 4 private on approval;
// anything else the crossed-out "not on a microphone" mark.
QImage micIcon(int kind);
QImage cameraIcon();
QImage bannedIcon();

// Codes that get a badge picture Dat/<code>.gif: every code with a level or rank name, and 0 (visitor).
// Where a level and a rank share a number (100), the level's picture is the one looked up.
QList<int> badgeCodes();
Style badgeStyle(int code);
// Display name used in the legend for a code.
QString badgeName(int code);

} // namespace icons
