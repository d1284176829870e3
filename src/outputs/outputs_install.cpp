/*
 * Puts the outputs' implementation into the service registry, where other code finds it by its
 * interface.
 */
#include "outputs/outputs_install.h"

#include "outputs/outputs_services_impl.h"
#include "shell/services/services.h"

#include <memory>

namespace outputs {

void install()
{
    Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
}

} // namespace outputs
