/*
 * Holds the process's hook set, built on the first call.
 */
#include "console/frame/ModuleServices.h"

ModuleServices& Modules()
{
    static ModuleServices services;
    return services;
}
