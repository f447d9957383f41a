#pragma once
// Umbrella header of sync-core: the lock-free channels between the
// non-real-time threads and the audio thread. The namespace is sync_core,
// since the C library already owns the name `sync`.
#include "sync/channel/bounded.hpp"
#include "sync/channel/owned/mailbox.hpp"
#include "sync/channel/spsc/ring.hpp"
