#pragma once

class WDeploymentSettings;

// Certificate authorities a deployment trusts besides the system's: "ca_certificates" names a PEM
// file whose certificates every TLS connection of this process then verifies against, as it does the
// system ones (a private server, or a local stand-in with its own certificate). Verification is never
// turned off; a missing or unreadable file adds nothing and is logged.
namespace WTlsTrust {
// Returns how many certificates were added.
int addFromDeployment(const WDeploymentSettings& settings);
} // namespace WTlsTrust
