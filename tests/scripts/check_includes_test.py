"""scripts/check-includes with the repository's own DEPS files: the wrong-way includes the layering
forbids are reported, the right-way ones are not."""

import importlib.machinery
import importlib.util
import os
import shutil
import sys
import tempfile
import unittest

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
_loader = importlib.machinery.SourceFileLoader("check_includes", os.path.join(REPO, "scripts", "check-includes"))
_spec = importlib.util.spec_from_loader("check_includes", _loader)
check_includes = importlib.util.module_from_spec(_spec)
_loader.exec_module(check_includes)


class WrongWayIncludes(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        # The real rules, on a tree of small files.
        for top in check_includes.SOURCE_FOLDERS:
            for folder, _, names in os.walk(os.path.join(REPO, top)):
                if "DEPS" in names:
                    target = os.path.join(self.root, os.path.relpath(folder, REPO))
                    os.makedirs(target, exist_ok=True)
                    shutil.copy(os.path.join(folder, "DEPS"), target)

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, path, *includes):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("".join(f"#include {i}\n" for i in includes))

    def problems(self, path):
        return check_includes.Checker(self.root).check_file(os.path.join(self.root, path))

    def test_each_layer_is_held_to_its_rules(self):
        cases = [
            # (file, include, refused)
            ("app/services/session/a.cpp", '"app/ui/widgets/pv_button.h"', True),  # a service including a screen
            ("app/services/session/a.cpp", '"app/state/app_controller.h"', True),
            ("app/util/a.cpp", "<QString>", True),  # the core including Qt
            ("app/services/crypto/a.cpp", "<QByteArray>", True),
            ("app/models/a.h", '"app/protocol/incoming_message.h"', True),  # models including protocol
            ("app/services/webrtc/a.cpp", "<X11/Xlib.h>", True),  # X11 inside the WebRTC layer
            ("app/engine/a.cpp", '"app/services/session/session_engine.h"', True),
            ("app/state/a.cpp", '"app/services/session/session_engine.h"', False),  # state -> services
            ("app/ui/home/a.cpp", '"app/state/app_controller.h"', False),  # ui -> state
            ("app/protocol/a.cpp", '"app/models/screen_info.h"', False),
            ("app/services/webrtc/a.cpp", "<gst/gst.h>", False),
            ("host/services/a.cpp", "<X11/Xlib.h>", False),
        ]
        for path, include, refused in cases:
            with self.subTest(path=path, include=include):
                self.write(path, include)
                found = self.problems(path)
                self.assertEqual(len(found), 1 if refused else 0, found)
                if refused:
                    self.assertIn("may not be included in", found[0])


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=1))
