/*
 * Loads the module and prints, for each plugin, a short heading and then a table with a row per
 * pin. The column widths stand in both table format strings, so they must change together.
 */
#include <cstdio>
#include <string>

#include "host/module_file.h"
#include "tools/qvhost/info/info_command.h"

void infoCommand(const std::string& modulePath) {
    const ModuleFile module(modulePath);
    for (const PluginDescription& plugin : module.plugins()) {
        std::printf("plugin    %s\nname      %s\ncategory  %s\n\n", plugin.id.c_str(), plugin.name.c_str(),
                    plugin.category.c_str());
        std::printf("%-3s %-10s %-9s %-9s %-8s %s\n", "id", "name", "direction", "datatype", "default", "choices");
        for (const PinDescription& pin : plugin.pins) {
            std::string choices;
            for (const PinChoice& choice : pin.choices) {
                choices += (choices.empty() ? "" : ", ") + choice.label + "=" + std::to_string(choice.value);
            }
            // The temporary strings live until printf returns, which keeps their c_str pointers
            // valid; a pin without choices ends in an empty column.
            std::printf("%-3d %-10s %-9s %-9s %-8s %s\n", pin.id, pin.name.c_str(),
                        std::string(directionName(pin.direction)).c_str(),
                        std::string(datatypeName(pin.datatype)).c_str(), pin.defaultValue.c_str(), choices.c_str());
        }
    }
}
