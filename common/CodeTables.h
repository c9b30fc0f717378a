#pragma once
// Display names of the level, rank, star-title and microphone-kind codes, shared by the client and the
// bundled platform.
#include <QString>

QString LevelName(int level);
QString RankName(int rank);
QString StarName(int star);
QString MicKindName(int kind);
// Rank name, replaced by the level's own title for levels 49, 50, 100 and 200, with the star title in
// brackets when there is one.
QString UserTitle(quint8 level, int rank, int star);
// Ranks 1022, 1023, 1040, 1050, 1060, 1070, 1080 and levels 100, 200.
bool IsPrestigeUser(quint8 level, int rank);
