"""Korvane's asset pipeline: low-poly meshes built from code, light baked into vertex colours, glTF 2.0 out."""
