"""Numbers are written the same under a locale with a decimal comma."""

import locale
import os

import pytest

import cxw

VALUES = [0.5, -1234567.25, 1e21, 1e-7, 3, True, [0.1, 2.5, -0.0]]
EXPECTED = (b'<r a="0.5">-1234567.25</r>'
            b'<r a="1e21">1e-7</r><r a="3">true</r><r a="0.1 2.5 -0"></r>')


def document(sink=None):
    w = cxw.Writer(sink)
    with w.element("doc"):
        for i in range(0, len(VALUES), 2):
            w.leaf("r", "a", *VALUES[i:i + 2])
    w.close()
    return w.getvalue() if sink is None else None


@pytest.fixture
def german():
    if os.environ.get("CXW_TEST_LOCALE_DIR"):
        os.environ["LOCPATH"] = os.environ["CXW_TEST_LOCALE_DIR"]
    try:
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
    except locale.Error:
        # CI has the locale's sources: there the test must run, not skip.
        if os.environ.get("CXW_REQUIRE_DECIMAL_COMMA"):
            pytest.fail("no de_DE.UTF-8 locale although CXW_REQUIRE_DECIMAL_COMMA is set")
        pytest.skip("no de_DE.UTF-8 locale (install the locales package)")
    try:
        assert locale.localeconv()["decimal_point"] == ","
        yield
    finally:
        locale.setlocale(locale.LC_ALL, "C")


def test_numbers_under_a_german_locale(german, tmp_path):
    expected = b"<doc>" + EXPECTED + b"</doc>"
    assert document() == expected
    document(tmp_path / "de.xml")
    assert (tmp_path / "de.xml").read_bytes() == expected
