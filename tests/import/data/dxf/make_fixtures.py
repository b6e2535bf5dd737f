#!/usr/bin/python3
"""Writes the DXF fixtures of the import tests (python3-ezdxf).

Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import math
import ezdxf


def new():
    return ezdxf.new("R2010")


def save(doc, name):
    doc.saveas(name)


doc = new()
msp = doc.modelspace()
for layer in ("3", "Cut", "Pen-2", "T12"):
    msp.add_line((0, 0), (1, 0), dxfattribs={"layer": layer})
save(doc, "layers.dxf")

doc = new()
doc.modelspace().add_circle((10, 20), 5)
save(doc, "circle.dxf")

doc = new()
doc.modelspace().add_arc((0, 0), 10, 350, 10)
save(doc, "arc.dxf")

doc = new()
doc.modelspace().add_ellipse((0, 0), major_axis=(10, 0), ratio=0.5, start_param=5.0, end_param=1.0)
save(doc, "ellipse.dxf")

doc = new()
doc.modelspace().add_lwpolyline([(0, 0), (10, 0), (10, 10)], close=True)
save(doc, "lwpolyline.dxf")

doc = new()
doc.modelspace().add_open_spline([(0, 0), (10, 0), (10, 10), (0, 10)], degree=3)
save(doc, "spline.dxf")

doc = new()
block = doc.blocks.new(name="B", base_point=(1, 0, 0))
block.add_line((2, 0), (3, 0))
doc.modelspace().add_blockref("B", (100, 100), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 1, "rotation": 90})
save(doc, "insert.dxf")

# A inserted into B, B into the drawing; Late inserted into Early before
# Late is defined (blocks are written in the order they are made).
doc = new()
msp = doc.modelspace()
early = doc.blocks.new(name="Early")
early.add_blockref("Late", (0, 0))
early.add_point((5, 5))
late = doc.blocks.new(name="Late")
late.add_line((0, 0), (7, 7))
msp.add_blockref("Early", (0, 0), dxfattribs={"layer": "E"})
a = doc.blocks.new(name="A")
a.add_line((0, 0), (1, 0))
b = doc.blocks.new(name="B")
b.add_blockref("A", (10, 0))
b.add_blockref("A", (20, 0))
msp.add_blockref("B", (0, 100), dxfattribs={"layer": "L"})
save(doc, "nested.dxf")
