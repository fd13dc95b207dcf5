#pragma once

#include <QString>
#include <string>

namespace partyforge::test {

// The folder of the real RetroArch states (the states/ folder of the CMake setting
// PARTYFORGE_RETROARCH_SAMPLES), or an empty string when it is absent.
QString RetroArchStates();

// The file at name (such as "rzip/pftest.state") among them; empty when they are absent.
QString RetroArchState(const QString& name);

// Why a test that needs them skips: empty when they are there.
std::string RetroArchStatesMissing();

} // namespace partyforge::test

// Skips the test, saying why, where the real RetroArch states are absent.
#define SKIP_WITHOUT_RETROARCH_STATES()                                                            \
    if (const std::string missing = ::partyforge::test::RetroArchStatesMissing();                  \
        missing.empty()) {                                                                         \
    } else                                                                                         \
        GTEST_SKIP() << missing
