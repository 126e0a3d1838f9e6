#pragma once

#include <string>

// qvhost info: the module's plugins and their pins, on standard output.
void infoCommand(const std::string& modulePath);
