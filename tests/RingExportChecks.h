#pragma once
// The ring's exported functions while no motion engine exists: every count
// and index is 0, nothing is read, and the calls that would change the ring
// do nothing. Shared by the tests of the exports in the process and of the
// engine's own interface.

#include <gtest/gtest.h>

#include "motion/PlannerApi.h"

inline void ExpectRingExportsNeutral()
{
    EXPECT_EQ(0, eng_GetBufferSize());
    EXPECT_EQ(0, eng_GetBufferFull());
    EXPECT_EQ(0, eng_GetBufferFree());
    EXPECT_EQ(0, eng_GetBufferUnread());
    EXPECT_EQ(0, eng_GetWriteIdx());
    EXPECT_EQ(0, eng_GetFreeIdx());
    EXPECT_EQ(0, eng_GetReadIdx());
    EXPECT_EQ(nullptr, eng_Read());
    EXPECT_EQ(nullptr, eng_Peek(0));
    eng_SetReadIdx(1);
    eng_Free(1);
    eng_FreeUnread();
}
