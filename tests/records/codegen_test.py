"""The generator on small schemas: a mistake is refused with its place, and one line makes a member."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from codegen import records, service
from codegen.schema import SchemaError

ENUMS = '[ESide]\nvalues = [{ value = 48, name = "Buy" }]\n[EBare]\nvalues = []\n'
TEXT_ORDER = 'order = ["ESide"]\n'


def order(*members: str, head: str = "id = 7") -> str:
    return f"[COrder]\n{head}\nmembers = [{', '.join(f'{{ {member} }}' for member in members)}]\n"


# A schema, the declaration that the message must name, and the problem.
MISTAKES = [
    (order('name = "m_n", type = "uint"'), "COrder.m_n", "unknown type 'uint'"),
    (order('name = "m_n", type = "int", defualt = 0'), "COrder.m_n", "unknown entry 'defualt'"),
    (order('type = "int"'), "COrder.members[0]", "'name' is missing"),
    (order('name = "m_n", type = "int", default = true'), "COrder.m_n", "'default' must be of type int, not True"),
    (order('name = "m_n", type = "int", default = 2147483648'), "COrder.m_n", "default 2147483648 does not fit"),
    (order('name = "m_l", type = "long long", default = -9223372036854775809'), "COrder.m_l", "default -92233720"),
    (order('name = "m_n", type = "int", format = 0x100000000'), "COrder.m_n", "format 4294967296 does not fit"),
    (order('name = "m_n", type = "int", options = [1, -2147483649]'), "COrder.m_n", "option -2147483649 does not"),
    (order('name = "m_n", type = "int", attributes = { a = [[2147483648]] }'), "COrder.m_n", "field id 2147483648"),
    (order('name = "m_d", type = "double", precision = nan'), "COrder.m_d", "the precision must be finite"),
    (order('name = "m_o", type = "bson::bo", default = 0'), "COrder.m_o", "a member of type 'bson::bo' cannot have"),
    (order('name = "m_n", type = "int", labels = "☃"'), "COrder.m_n", "'labels' holds '☃', which GBK lacks"),
    (order('name = "m_n", type = "int", attributes = { a = [1] }'), "COrder.m_n.attributes", "'a' must be of type"),
    (order('name = "m_n", type = "int"', 'name = "m_n", type = "bool"'), "COrder.m_n", "declared twice"),
    (order(*(f'name = "m{n}", type = "int"' for n in range(100))), "COrder", "more than 99 members"),
    (order('name = "m_self", type = "pqservice::COrder"'), "COrder", "contains itself"),
    (order(head='id = 7\nkey = ["m_n"]'), "COrder", "the key names 'm_n', which is no member"),
    (order('name = "m_d", type = "double"', head='id = 7\nkey = ["m_d"]'), "COrder.m_d", "a member of type 'double'"),
    (order(head='id = 7\nbase = "CNone"'), "COrder", "unknown base 'CNone'"),
    (order(head='id = 7\nbase = "CBase"') + "[CBase]\nid = 8", "COrder", "base CBase has a higher id"),
    (order() + "[CTwin]\nid = 7", "CTwin", "id 7 already belongs to COrder"),
    ("[ESide]\nid = 7", "ESide", "already declared in"),
]

# An order of registration, the file and declaration that the message must name, and the problem.
TEXT_ORDER_MISTAKES = [
    ('order = ["ESide", "ESide"]', "registration.toml", "order", "ESide comes twice"),
    ('order = ["ESide", "EWho"]', "registration.toml", "order", "'EWho' is no enumeration"),
    ('order = ["ESide", "EBare"]', "registration.toml", "order", "EBare has no values to register"),
    ("order = []", "side.toml", "ESide", "has no place in the order of"),
]

SERVICE_MISTAKES = [
    ('[methods.m]\nrequest = { a = "float" }', "methods.m.a", "unknown type 'float'"),
    ('[methods.m]\nrequest = { a = "CTradeConfig" }', "methods.m.a", "a 'CTradeConfig' cannot be sent under this name"),
    ('[methods.m]\nreply = { a = "CTradeConfig" }', "methods.m.a", "a 'CTradeConfig' cannot be received"),
    ('[methods.m]\nrequest = { a = "int" }\nreply = { a = "int" }', "methods.m.a", "a parameter cannot have this name"),
    ('[methods.m]\nrelpy = { a = "int" }', "methods.m", "unknown entry 'relpy'"),
    ("[pushes.news]", "pushes.news", "the name of a push starts with 'push'"),
]


class CodegenTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.write("enums/side.toml", ENUMS)
        self.write("enums/registration.toml", TEXT_ORDER)

    def write(self, name: str, text: str) -> Path:
        path = self.folder / name
        path.parent.mkdir(exist_ok=True)
        path.write_text(text, encoding="utf-8")
        return path

    def test_a_mistake_is_reported_with_file_record_and_member(self):
        for schema, declaration, problem in MISTAKES:
            with self.subTest(problem):
                file = self.write("orders/order.toml", schema)
                with self.assertRaises(SchemaError) as raised:
                    records.generate(self.folder)
                self.assertIn(f"{file}: {declaration}: error: {problem}", str(raised.exception))

    def test_the_order_of_registration_names_each_enumeration_that_has_values_once(self):
        for text, file, declaration, problem in TEXT_ORDER_MISTAKES:
            with self.subTest(problem):
                self.write("enums/registration.toml", text)
                with self.assertRaises(SchemaError) as raised:
                    records.generate(self.folder)
                self.assertIn(f"{self.folder / 'enums' / file}: {declaration}: error: {problem}", str(raised.exception))

    def test_a_mistake_in_a_service_is_reported_likewise(self):
        for schema, declaration, problem in SERVICE_MISTAKES:
            with self.subTest(problem):
                file = self.write("service/stub.toml", f'service = "S"\n{schema}')
                with self.assertRaises(SchemaError) as raised:
                    service.generate(file)
                self.assertIn(f"{file}: {declaration}: error: {problem}", str(raised.exception))

    def test_a_mistake_stops_the_build_and_writes_nothing(self):
        file = self.write("orders/order.toml", "[COrder")
        output = self.folder / "output"
        command = [sys.executable, "-B", "-m", "codegen", "records", self.folder, output]
        result = subprocess.run(command, capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(f"{file}: error: "), result.stderr)
        self.assertFalse(output.exists())

    def test_one_line_gives_a_member_its_declaration_and_its_codec(self):
        self.write("orders/order.toml", order('name = "m_eSide", type = "pqservice::ESide", default = 48'))
        files = records.generate(self.folder)
        self.assertCountEqual(files, records.output_names(self.folder))
        self.assertIn('#include "records/enums/Side.h"', files["records/orders/Order.h"])
        self.assertIn("ESide m_eSide = ESide::Buy;", files["records/orders/Order.h"])
        self.assertIn("bindMember<COrder_m_eSide, &COrder::m_eSide>", files["records/orders/Orders.cpp"])


if __name__ == "__main__":
    unittest.main()
