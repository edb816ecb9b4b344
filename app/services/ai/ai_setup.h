#pragma once

#include "util/state_error.h"

namespace zelvora {

// Thrown where an AI action cannot run because no AI provider is set up. Its message, in the UI's
// language, says so and where to set one; screens show it with a way to the AI settings.
class AiNotSetUp : public StateError {
  public:
    AiNotSetUp();
};

// Whether a provider of the AI settings is ready to be asked: on, with an address, a model and a key.
bool aiProviderSetUp();

} // namespace zelvora
