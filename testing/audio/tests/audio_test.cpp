// The audio fixtures' own checks: the written configuration, the clocked
// device's definition as ALSA sees it, and look-up definitions of type hw.
#include "audio_testing/audio.hpp"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace audio_testing {
namespace {

// Resolves a PCM name through the ALSA configuration alone, without opening a device, so a
// definition of type hw can be checked on a machine that has no such card. Each failure gives its
// own text: "no configuration", "not found" or "untyped".
std::string search_type(const char* name) {
    snd_config_t* top = nullptr;
    if (snd_config_update_ref(&top) < 0) return "no configuration";
    snd_config_t* definition = nullptr;
    std::string type = "not found";
    // On success the caller owns the definition and has to delete it, apart from the reference
    // held on the top node.
    if (snd_config_search_definition(top, "pcm", name, &definition) >= 0) {
        snd_config_t* node = nullptr;
        const char* text = nullptr;
        // The text belongs to the node, so it is copied into the string before the definition is
        // deleted.
        type = snd_config_search(definition, "type", &node) >= 0 &&
                       snd_config_get_string(node, &text) >= 0
                   ? text
                   : "untyped";
        snd_config_delete(definition);
    }
    snd_config_unref(top);
    return type;
}

TEST(AudioTestingAlsa, DefinitionsAreFoundByTheirTypes) {
    AlsaConfig config;
    config.hw_definition("card", 3, 1)
        .null_device("quiet")
        .plug_device("plugged", "card", "S16_LE");
    auto scoped = ScopedAlsaConfig::install(config);
    ASSERT_TRUE(scoped) << scoped.error();
    EXPECT_EQ(search_type("card"), "hw");
    EXPECT_EQ(search_type("quiet"), "null");
    EXPECT_EQ(search_type("plugged"), "plug");
    EXPECT_EQ(search_type("missing"), "not found");
}

TEST(AudioTestingAlsa, ClockedDeviceOffersWhatItsDefinitionNames) {
    ClockedDevice device;
    device.formats = {"S16_LE"};
    // Equal bounds leave six as the single channel count, which is why the test for two channels
    // below must fail.
    device.channels_min = device.channels_max = 6;
    device.rates = {44100};
    device.period_frames_min = 512;
    device.period_frames_max = 1024;
    AlsaConfig config;
    config.clocked_device("clocked", device);
    auto scoped = ScopedAlsaConfig::install(config);
    ASSERT_TRUE(scoped) << scoped.error();
    snd_pcm_t* pcm = nullptr;
    ASSERT_EQ(snd_pcm_open(&pcm, "clocked", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    // Fills the parameters with everything the device can do; the checks that follow probe this
    // space and do not narrow it.
    ASSERT_GE(snd_pcm_hw_params_any(pcm, params), 0);
    EXPECT_EQ(snd_pcm_hw_params_test_format(pcm, params, SND_PCM_FORMAT_S16_LE), 0);
    EXPECT_NE(snd_pcm_hw_params_test_format(pcm, params, SND_PCM_FORMAT_FLOAT_LE), 0);
    EXPECT_EQ(snd_pcm_hw_params_test_channels(pcm, params, 6), 0);
    EXPECT_NE(snd_pcm_hw_params_test_channels(pcm, params, 2), 0);
    // The last argument, direction 0, asks for exactly this rate.
    EXPECT_EQ(snd_pcm_hw_params_test_rate(pcm, params, 44100, 0), 0);
    EXPECT_NE(snd_pcm_hw_params_test_rate(pcm, params, 48000, 0), 0);
    snd_pcm_uframes_t lo = 0, hi = 0;
    // With nothing chosen yet, these bounds are the definition's own: 512 and 1024 frames.
    snd_pcm_hw_params_get_period_size_min(params, &lo, nullptr);
    snd_pcm_hw_params_get_period_size_max(params, &hi, nullptr);
    EXPECT_EQ(lo, 512u);
    EXPECT_EQ(hi, 1024u);
    snd_pcm_close(pcm);
}

TEST(AudioTestingPulse, ServerAnswersOnItsPrivateSocket) {
    auto server = PulseServer::start();
    ASSERT_TRUE(server) << server.error();
    EXPECT_TRUE(server->server().starts_with("unix:/"));
    EXPECT_GT(server->pid(), 0);
    // After the kill the object must report -1, no longer a process id.
    server->kill_now();
    EXPECT_EQ(server->pid(), -1);
}

}  // namespace
}  // namespace audio_testing
