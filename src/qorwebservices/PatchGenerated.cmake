# Run after soapcpp2 over the generated files in GEN_DIR, to give two readings the generator's own
# form does not:
# - The service may send an enumeration number that a later version of its schema added. As the 2.7
#   generator's readers did, ours keep that number (callers range-check it) and refuse it only in the
#   runtime's strict mode. So that the number is a value the enum can hold, every enumeration gets int
#   as its underlying type, the member's width already. The boolean, which takes only 0 and 1 in every
#   mode, is left as it is.
# - A float or double read as "INF" or out of range ("1e999") becomes the largest finite value of its
#   sign, so no caller ever computes with an infinity (QorSoapNumbers.h).
file(READ ${GEN_DIR}/soapStub.h _stub)
string(REGEX REPLACE "\nenum (qor3__[A-Za-z]+) {" "\nenum \\1 : int {" _stub "${_stub}")
file(WRITE ${GEN_DIR}/soapStub.h "${_stub}")

file(READ ${GEN_DIR}/soapC.cpp _c)
string(REGEX REPLACE "soap_s2int\\(soap, s, &n\\) \\|\\| n < 0 \\|\\| n > ([0-9]+)\\)"
       "soap_s2int(soap, s, &n) || ((soap->mode & SOAP_XML_STRICT) && (n < 0 || n > \\1)))" _c "${_c}")
string(REPLACE "soap_s2float(soap," "QorSoap_s2float(soap," _c "${_c}")
string(REPLACE "soap_s2double(soap," "QorSoap_s2double(soap," _c "${_c}")
string(REPLACE "a = soap_infloat(soap, tag, a, type, SOAP_TYPE_float);"
               "a = QorSoap_Finite(soap_infloat(soap, tag, a, type, SOAP_TYPE_float));" _c "${_c}")
string(REPLACE "a = soap_indouble(soap, tag, a, type, SOAP_TYPE_double);"
               "a = QorSoap_Finite(soap_indouble(soap, tag, a, type, SOAP_TYPE_double));" _c "${_c}")
file(WRITE ${GEN_DIR}/soapC.cpp "${_c}")
