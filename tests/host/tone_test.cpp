/*
 * Drives ToneOutput with frequencies while environment variables steer its choice of output, then
 * checks the kind it settled on and how often it rang the bell. The fixture's callback counts its
 * calls and answers has_bell, so a test can play a terminal without one. Variables are set before
 * each ToneOutput is constructed and cleared after the test.
 */
#include "host/sound/tone.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hostreal {
namespace {

class Tone : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("KOBA_SOUND"); }
  void TearDown() override {
    unsetenv("KOBA_SOUND");
    unsetenv("KOBA_ALSA_DEVICE");
  }
  int bells = 0;
  bool has_bell = true;
  std::function<bool()> bell = [this] {
    ++bells;
    return has_bell;
  };
};

TEST_F(Tone, WithoutASoundDeviceTheBellRingsOncePerTone) {
  setenv("KOBA_ALSA_DEVICE", "koba-no-such-device", 1);
  setenv("KOBA_SOUND", "bell", 1);
  ToneOutput t(bell);
  t.Set(10);  // below the speaker's range: no tone
  EXPECT_EQ(bells, 0);
  t.Set(800);
  EXPECT_EQ(t.kind(), ToneOutput::Kind::kBell);
  t.Set(400);  // the same tone going on at another pitch
  t.Set(0);
  // One ring: 10 made no tone, and 800 to 400 had no 0 between them.
  EXPECT_EQ(bells, 1);
  t.Set(800);
  t.Set(0);
  EXPECT_EQ(bells, 2);
}

TEST_F(Tone, NoBellMeansSilence) {
  setenv("KOBA_SOUND", "bell", 1);
  has_bell = false;
  ToneOutput t(bell);
  t.Set(800);
  t.Set(0);
  t.Set(800);
  EXPECT_EQ(t.kind(), ToneOutput::Kind::kSilent);
  // The first 800 got false from the callback, so the second did not ask again.
  EXPECT_EQ(bells, 1);
  setenv("KOBA_SOUND", "off", 1);
  ToneOutput off(bell);
  off.Set(800);
  EXPECT_EQ(off.kind(), ToneOutput::Kind::kSilent);
  EXPECT_EQ(bells, 1);
}

TEST_F(Tone, AnUnusableAlsaDeviceFallsBackWithoutHanging) {
  setenv("KOBA_ALSA_DEVICE", "koba-no-such-device", 1);
  ToneOutput t(bell);
  t.Set(800);
  // Bell or silence will both do, as KOBA_SOUND is unset here.
  EXPECT_NE(t.kind(), ToneOutput::Kind::kAlsa);
  EXPECT_NE(t.kind(), ToneOutput::Kind::kUnknown);
  t.Pump();
  t.Set(0);
}

TEST_F(Tone, AlsaStreamIsFedAndStoppedWithoutBlocking) {
  setenv("KOBA_ALSA_DEVICE", "null", 1);
  setenv("KOBA_SOUND", "alsa", 1);
  ToneOutput t(bell);
  t.Set(800);
  // Checked only after a tone has been asked for.
  if (t.kind() != ToneOutput::Kind::kAlsa) GTEST_SKIP() << "no ALSA null device here";
  EXPECT_TRUE(t.NeedsPump());
  for (int i = 0; i < 100; ++i) t.Pump();
  t.Set(1200);
  t.Set(0);
  EXPECT_FALSE(t.NeedsPump());
  EXPECT_EQ(bells, 0);
}

}  // namespace
}  // namespace hostreal
