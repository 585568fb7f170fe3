// Keeps the support library non-empty before any helper exists.
namespace cxw_test_support {
int anchor = 0;
}
