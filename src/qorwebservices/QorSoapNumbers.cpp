/*
 * Wraps the runtime's text conversions and replaces an infinite result, in place, by the largest
 * finite value of its sign: 1e39 read as a float becomes FLT_MAX.
 */
#include "qorwebservices/QorSoapNumbers.h"

#include <cfloat>
#include <cmath>

float* QorSoap_Finite(float* value) {
    if (value != nullptr && std::isinf(*value)) *value = *value > 0 ? FLT_MAX : -FLT_MAX;
    return value;
}

double* QorSoap_Finite(double* value) {
    if (value != nullptr && std::isinf(*value)) *value = *value > 0 ? DBL_MAX : -DBL_MAX;
    return value;
}

int QorSoap_s2float(struct soap* soap, const char* text, float* value) {
    const int result = soap_s2float(soap, text, value);
    // After a failed conversion the value stays as the runtime left it.
    if (result == SOAP_OK) QorSoap_Finite(value);
    return result;
}

int QorSoap_s2double(struct soap* soap, const char* text, double* value) {
    const int result = soap_s2double(soap, text, value);
    if (result == SOAP_OK) QorSoap_Finite(value);
    return result;
}
