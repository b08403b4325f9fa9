/*
 * Builds the callbacks through which the package check asks about models and EEPROM text. Neither
 * lambda captures anything, so the returned rules can be kept and copied freely.
 */
#include "packagerules.h"

#include "production/eepromfile.h"
#include "production/models.h"

namespace Station {

PackageRules packageRules()
{
    PackageRules rules;
    // For an index without a model it returns false and leaves the output model untouched.
    rules.model = [](int index, PackageModel &model) {
        const Production::Model *found =
            Production::modelAt(Production::ModelBox::VireoBurn, index);
        if (!found)
            return false;
        model.name = QLatin1String(found->name);
        model.firmwareLimit = found->firmwareLimit;
        model.hasEeprom = found->hasEeprom();
        return true;
    };
    // The text's layout decides only where its bytes land, not whether it loads.
    rules.eepromText = [](const QString &path) {
        // The buffer is only scratch space: the decoded bytes are dropped and just the message is
        // returned.
        uint8_t eeprom[ParameterChecks::EepromSize];
        return ParameterChecks::readEepromFile(path, false, eeprom).message;
    };
    return rules;
}

} // namespace Station
