"""The Windows program says what it is: its version resource (the project's version, name, description, copyright
and licence) and its icon group (16, 32, 48 and 256 px), read from the .rsrc section of the built exe."""

import os
import re
import struct
import unittest

from winrun import PROGRAM, ROOT, build_dir

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


def project_version():
    """The version the build gives the project, read from the top-level CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(mammoth_hunt VERSION (\d+)\.(\d+)\.(\d+)", f.read()).groups()


def read_resources(image):
    """The resources of a PE image as {type: {name: bytes}} (the first language of each), from its .rsrc directory."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", image, directories + 2 * 8)[0]
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIII", image, table + 40 * i) for i in range(sections)]
    spans = [(rva, size, struct.unpack_from("<I", image, table + 40 * i + 20)[0])
             for i, (_, rva, size) in enumerate(spans)]

    def at(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} is in no section")

    base = at(resource_rva)

    def entries(offset):
        named, numbered = struct.unpack_from("<12xHH", image, base + offset)
        for i in range(named + numbered):
            yield struct.unpack_from("<II", image, base + offset + 16 + 8 * i)

    resources = {}
    for kind, kind_offset in entries(0):
        for name, name_offset in entries(kind_offset & 0x7FFFFFFF):
            _, leaf = next(entries(name_offset & 0x7FFFFFFF))
            data_rva, size = struct.unpack_from("<II", image, base + leaf)
            resources.setdefault(kind, {})[name] = image[at(data_rva):at(data_rva) + size]
    return resources


def version_blocks(data, offset=0, end=None):
    """The blocks of a VS_VERSIONINFO tree as (key, value, children): a text value as str, any other as bytes."""
    end = len(data) if end is None else end
    blocks = []
    while offset + 6 <= end:
        length, value_length, is_text = struct.unpack_from("<HHH", data, offset)
        if length == 0:
            break
        key_end = offset + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if is_text else value_length
        value = data[value_start:value_start + value_size]
        value = value.decode("utf-16-le").rstrip("\0") if is_text else value
        children = version_blocks(data, (value_start + value_size + 3) & ~3, offset + length)
        blocks.append((key, value, children))
        offset = (offset + length + 3) & ~3
    return blocks


class Resources(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(build_dir(), PROGRAM), "rb") as f:
            cls.resources = read_resources(f.read())

    def test_the_version_resource_carries_the_projects_version_name_and_licence(self):
        self.assertIn(RT_VERSION, self.resources, "no version resource")
        (key, fixed, children), = version_blocks(next(iter(self.resources[RT_VERSION].values())))
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(signature, FIXED_FILE_INFO_SIGNATURE)
        major, minor, patch = (int(part) for part in project_version())
        expected = ((major << 16) | minor, patch << 16)
        self.assertEqual(((file_ms, file_ls), (product_ms, product_ls)), (expected, expected))

        strings = {}
        for block_key, _, tables in children:
            if block_key == "StringFileInfo":
                for _, _, rows in tables:
                    strings.update((name, value) for name, value, _ in rows)
        version = ".".join(project_version())
        self.assertEqual(strings.get("ProductVersion"), version)
        self.assertEqual(strings.get("FileVersion"), version)
        self.assertEqual(strings.get("ProductName"), "Mammoth Hunt")
        self.assertEqual(strings.get("OriginalFilename"), PROGRAM)
        self.assertTrue(strings.get("FileDescription"), "no description")
        self.assertIn("the Mammoth Hunt developers", strings.get("LegalCopyright", ""))
        self.assertIn("MIT License", strings.get("LegalCopyright", ""))

    def test_the_icon_group_holds_16_32_48_and_256_pixels(self):
        self.assertIn(RT_GROUP_ICON, self.resources, "no icon group")
        group = next(iter(self.resources[RT_GROUP_ICON].values()))
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind), (0, 1))
        sizes = []
        for i in range(count):
            width, height, _, _, _, _, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            sizes.append((width or 256, height or 256))
            image = self.resources.get(RT_ICON, {}).get(icon_id)
            self.assertIsNotNone(image, f"icon {icon_id} of the group is missing")
            self.assertEqual(len(image), size)
            self.assertTrue(image.startswith(b"\x89PNG"), "an icon image is not a PNG")
        self.assertEqual(sizes, [(16, 16), (32, 32), (48, 48), (256, 256)])


if __name__ == "__main__":
    unittest.main()
