/*
 * A do-nothing implementation of every IClientViewSink callback, so that a benchmark can drive the
 * room engine without a window. A benchmark derives from NullViewSink and overrides only the
 * events it counts, such as entry or a failed login. Everything else is dropped on arrival, and
 * the query callbacks give fixed answers.
 */
#pragma once
// A room window stand-in for the benchmarks: every event of the room engine is taken and ignored; a benchmark
// overrides the few it counts.
#include "ClientViewSinkInf.h"

// Each override has an empty body and keeps no state, so one instance can be handed to an engine
// and reused across entries.
struct NullViewSink : IClientViewSink
{
    void OnChatLine(const char *, uint8_t, int16_t) override {}
    void OnRoomEntered(const char *, int32_t, int32_t, int32_t, int32_t, int16_t, int32_t) override {}
    void OnBalance(int32_t, int32_t) override {}
    void OnLoginFailed(const char *) override {}
    void OnRollingTip(const char *, int32_t) override {}
    void OnRoomNote(const char *) override {}
    void OnHornLine(const char *) override {}
    void OnUserEnter(int32_t, const char *, int16_t, int16_t, int16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                     int32_t) override {}
    void OnUserLeave(int32_t) override {}
    void OnUserMicState(int32_t, int32_t, int32_t, int32_t, int16_t) override {}
    void OnUserLevel(int32_t, int16_t) override {}
    void OnUserRename(int32_t, const char *, int16_t) override {}
    void OnUserDetail(int32_t, int32_t, int32_t, uint32_t) override {}
    void OnRoomRename(int32_t, const char *) override {}
    void OnMicTaken(uint8_t, int32_t, const char *, int16_t, int16_t, int16_t, uint16_t, uint32_t, uint32_t,
                    uint16_t) override {}
    void OnMicLeft(int32_t, uint16_t) override {}
    void OnPriMicCut(int32_t, const char *) override {}
    void OnConnectionEnded(const char *, int32_t) override {}
    void OnReplyRequest(int32_t, const char *, int32_t) override {}
    void OnColorWord(const char *, const char *, const char *, int32_t, int32_t, int16_t, int16_t, int16_t, int16_t,
                     int32_t, int32_t) override {}
    void OnUserChatBan(int32_t, int32_t, uint8_t) override {}
    void OnGiftRecord(int32_t, int32_t, const char *, const char *, int32_t, int32_t, int32_t, const char *, int32_t,
                      int32_t) override {}
    void OnPriMicViewer(int32_t, const char *, int16_t, int16_t, int16_t) override {}
    void OnUserSeal(int32_t, int32_t) override {}
    void OnShake() override {}
    // Every gift is treated as not a top gift.
    bool QueryTopGift(int32_t) override { return false; }
    // A string literal has static storage, so the returned pointer stays valid however long the
    // engine keeps it.
    const char *QueryGiftUnit(int32_t) override { return ""; }
    void OnCityTitleReset() override {}
    // The mask switch is reported off for every id.
    bool QueryMaskSwitch(int32_t) override { return false; }
};
