// Floats and doubles of replies are always finite for their readers: "INF", "-INF" and texts beyond
// the type's range read as the largest finite value of their sign; "NaN" stays NaN. The generated
// readers call these in place of the runtime's own conversions (PatchGenerated.cmake).
#pragma once

#include "stdsoap2.h"

float* QorSoap_Finite(float* value);
double* QorSoap_Finite(double* value);
int QorSoap_s2float(struct soap* soap, const char* text, float* value);
int QorSoap_s2double(struct soap* soap, const char* text, double* value);
