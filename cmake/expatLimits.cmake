# cxw_expat_limits(target): sets up TARGET to call expat's amplification
# limits where the installed library has them.  expat declares them only
# under XML_DTD, which its header does not define, so a test program decides.
include(CheckCSourceCompiles)
function(cxw_expat_limits target)
  set(CMAKE_REQUIRED_LIBRARIES EXPAT::EXPAT)
  set(CMAKE_REQUIRED_DEFINITIONS -DXML_DTD)
  check_c_source_compiles("
#include <expat.h>
int main(void) {
  XML_Parser p = XML_ParserCreate(0);
  return !XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
}" CXW_EXPAT_HAS_AMPLIFICATION_LIMITS)
  if(CXW_EXPAT_HAS_AMPLIFICATION_LIMITS)
    target_compile_definitions(${target} PRIVATE XML_DTD CXW_EXPAT_HAS_AMPLIFICATION_LIMITS)
  endif()
endfunction()
