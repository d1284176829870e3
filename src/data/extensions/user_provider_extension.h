#pragma once

#include <QString>

#include <optional>

namespace UserProviderExtension {

// The preference that keeps the role chosen before sign-in.
inline constexpr const char* userRolePreferenceKey = "user_role";

// The signed-in user's role when a user is loaded (even an empty or absent one), else the
// role stored under "user_role". Never fails.
std::optional<QString> roleId(
    bool userLoaded, const std::optional<QString>& userRole, const std::optional<QString>& storedUserRole);
// The role of the mounted user holder, as above; none while no user holder is mounted.
std::optional<QString> roleId();

// Whether the loaded user's account is linked to a recording device's account (it carries a
// link uid); false without a loaded user.
bool linkedRecorder(bool userLoaded, const std::optional<qint64>& linkUid);

// The longest recording in seconds: "max_premium_audio_duration" of the configuration in force.
qint64 maxAudioDuration();
// The longest uploaded audio in seconds: "max_premium_upload_audio_duration".
qint64 maxUploadAudioDuration();

} // namespace UserProviderExtension
