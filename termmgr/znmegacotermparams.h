#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOTERMPARAMS_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOTERMPARAMS_H

#include "megaco/common/parser/znmegacoparameterlist.h"

// Comparing parameter lists, so a reply reports the values the application
// changed against what the command asked for.

// Kinds differ, or for single-text kinds the texts differ (exactly); values
// of the list and range kinds never differ.
int znMegacoParameterValueDiffers(const ZnMegacoParameterValue* a, const ZnMegacoParameterValue* b);
int znMegacoParameterListDiffers(const ZnMegacoParameterList* a, const ZnMegacoParameterList* b);
// Sets in target every parameter of current that command lacks or holds
// with a differing value.
void znMegacoParameterListCopyChanged(const ZnMegacoParameterList* current, const ZnMegacoParameterList* command,
                                      ZnMegacoParameterList* target);

#endif
