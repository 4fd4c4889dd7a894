#!/usr/bin/env python3
"""Writes the X-macro lists of OpenGL, GLU and WGL entry points.

The lists are checked in; run this again only to change a membership rule.
Names and signatures come from the system's Khronos headers (GL/gl.h,
GL/glext.h, GL/glu.h); the version a core name belongs to and the WGL
functions (which have no header on this platform) come from the Khronos XML
registry of the Debian package khronos-api (/usr/share/khronos-api).

Every entry reads  X(FW, APP, group, ret, name, params, ext)
  FW, APP  Y or N: whether the framework's set (gl_stub / glu_stub) and the
           production's set (glUnitInit / glInitExt / gluUnitInit) hold it
  group    the family the entry is counted in (V1_1 .. V2_0, a vendor
           suffix such as EXT or SGIX, WGL for the plain WGL functions,
           WGL_ARB and so on, ARB_LATE for the production's last ARB run)
  ext      the extension string name that offers the function ("" for core
           and plain WGL names)

usage: tools/glnames/gen.py [output-folder]   (default: wm/ of the tree)
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

INC = '/usr/include/GL'
REG = '/usr/share/khronos-api'


def norm(text):
    return ' '.join(text.replace('\n', ' ').split()).replace('( ', '(').replace(' )', ')')


def header_prototypes(path, api_re):
    """name -> (ret, params, block) for every prototype of a header."""
    out = {}
    text = open(path).read()
    block = None
    pending = ''
    for line in text.split('\n'):
        m = re.match(r'#ifndef ((?:GL|GLU)_\w+)\s*$', line)
        if m:
            block = m.group(1)
        if pending or line.startswith('GLAPI') or line.startswith('extern'):
            pending += ' ' + line
            if ';' not in line:
                continue
            m = re.match(api_re, norm(pending))
            pending = ''
            if m:
                ret, name, params = m.group(1).strip(), m.group(2), m.group(3).strip()
                if name not in out:
                    out[name] = (ret, '(' + params + ')', block)
    return out


GL_RE = r'\s*GLAPI\s+(.+?)\s*(?:GLAPIENTRY|APIENTRY)\s+(gl\w+)\s*\((.*)\)\s*;'
GLU_RE = r'\s*GLAPI\s+(.+?)\s*GLAPIENTRY\s+(glu\w+)\s*\((.*)\)\s*;'

glh = header_prototypes(f'{INC}/gl.h', GL_RE)
glext = header_prototypes(f'{INC}/glext.h', GL_RE)
gluh = header_prototypes(f'{INC}/glu.h', GLU_RE)

# Names no header of this system declares any more but that the sets name:
# an early multisample entry point of the 1.3 list, the experimental form of
# the PN-triangle extension and two functions of the Windows software
# renderer's own extensions.
HISTORIC = {
    'glSamplePass': ('void', '(GLenum pass)', ''),
    'glPNTrianglesiATIX': ('void', '(GLenum pname, GLint param)', 'GL_ATIX_pn_triangles'),
    'glPNTrianglesfATIX': ('void', '(GLenum pname, GLfloat param)', 'GL_ATIX_pn_triangles'),
    'glAddSwapHintRectWIN': ('void', '(GLint x, GLint y, GLsizei width, GLsizei height)',
                             'GL_WIN_swap_hint'),
    'glDrawRangeElementsWIN': ('void', '(GLenum mode, GLuint start, GLuint end, GLsizei count, '
                               'GLenum type, const void *indices)', 'GL_WIN_draw_range_elements'),
}


def gl_sig(name):
    if name in glh:
        return glh[name][:2]
    if name in glext:
        return glext[name][:2]
    return HISTORIC[name][:2]


gl_xml = ET.parse(f'{REG}/gl.xml').getroot()


def feature(name):
    for f in gl_xml.iter('feature'):
        if f.get('api') == 'gl' and f.get('name') == name:
            return [c.get('name') for q in f.findall('require') for c in q.findall('command')]
    raise SystemExit('no feature ' + name)


def extension_commands(name):
    for e in gl_xml.find('extensions'):
        if e.get('name') == name:
            return [c.get('name') for q in e.findall('require') for c in q.findall('command')]
    raise SystemExit('no extension ' + name)


# --- core ------------------------------------------------------------------
imaging = extension_commands('GL_ARB_imaging')  # part of 1.2 in the era's headers
v1_1 = feature('GL_VERSION_1_0') + feature('GL_VERSION_1_1')
v1_2 = feature('GL_VERSION_1_2') + imaging
v1_3 = feature('GL_VERSION_1_3')
v1_4 = [n for n in feature('GL_VERSION_1_4') if n not in imaging]
v1_5 = feature('GL_VERSION_1_5')
v2_0 = [n for n in feature('GL_VERSION_2_0') if n != 'glBlendEquationSeparate']

core = []  # (fw, app, group, name, ext)
for group, names, app in (('V1_1', v1_1, 'Y'), ('V1_2', v1_2, 'Y'), ('V1_3', v1_3, 'Y'),
                          ('V1_4', v1_4, 'Y'), ('V1_5', v1_5, 'N'), ('V2_0', v2_0, 'N')):
    for n in names:
        core.append(('Y', app, group, n, ''))
    if group == 'V1_3':
        core.append(('Y', 'N', 'V1_3', 'glSamplePass', ''))

# --- extensions ----------------------------------------------------------------
VENDORS = ['3DFX', 'APPLE', 'ARB', 'ATIX', 'ATI', 'EXT', 'HP', 'IBM', 'INGR', 'INTEL', 'MESA',
           'NVX', 'NV', 'PGI', 'SGIS', 'SGIX', 'SGI', 'SUNX', 'SUN', 'WIN', 'OES', 'AMD', 'KHR',
           'GREMEDY', 'OVR']


def vendor_of(name):
    for v in sorted(VENDORS, key=len, reverse=True):
        if name.endswith(v):
            return v
    return None


ext_of = {n: v[2] for n, v in glext.items()}
ext_of.update({n: v[2] for n, v in glh.items() if v[2] and not v[2].startswith('GL_VERSION')})
ext_of.update({n: v[2] for n, v in HISTORIC.items()})

core_names = {c[3] for c in core}
pool = {}
for n in list(glext) + list(HISTORIC):
    blk = ext_of.get(n, '')
    if n in core_names or not blk or blk.startswith('GL_VERSION'):
        continue
    v = vendor_of(n)
    if v and blk.split('_')[1] in (v, 'ATIX') or (v == 'ATIX'):
        pool.setdefault(v, []).append(n)

# ARB functions of the era the show was written in come first, so both sets
# hold the extensions a renderer of that time offered.
LEGACY_ARB = ['GL_ARB_multitexture', 'GL_ARB_transpose_matrix', 'GL_ARB_multisample',
              'GL_ARB_texture_compression', 'GL_ARB_point_parameters', 'GL_ARB_vertex_blend',
              'GL_ARB_matrix_palette', 'GL_ARB_window_pos', 'GL_ARB_vertex_program',
              'GL_ARB_occlusion_query', 'GL_ARB_draw_buffers', 'GL_ARB_color_buffer_float',
              'GL_ARB_vertex_shader', 'GL_ARB_shader_objects', 'GL_ARB_vertex_buffer_object']
pool['ARB'].sort(key=lambda n: LEGACY_ARB.index(ext_of[n]) if ext_of[n] in LEGACY_ARB else 99)

# The production's last ARB run: shader objects, program binding and buffer objects.
arb_late = (extension_commands('GL_ARB_shader_objects') + ['glBindProgramARB'] +
            extension_commands('GL_ARB_vertex_buffer_object'))
assert len(arb_late) == 51, len(arb_late)

FW_COUNTS = {'EXT': 180, 'ARB': 157, 'NV': 83, 'SUN': 55, 'SGIX': 50, 'APPLE': 32, 'SGIS': 19,
             'IBM': 10, 'SGI': 7, 'HP': 6, 'ATI': 5, 'INTEL': 4, 'ATIX': 2, 'MESA': 1, 'PGI': 1,
             'SUNX': 1, '3DFX': 1}
APP_ORDER = [('3DFX', 1), ('APPLE', 20), ('ARB', 151), ('ATI', 88), ('EXT', 168), ('HP', 6),
             ('IBM', 10), ('INGR', 1), ('INTEL', 4), ('MESA', 25), ('NV', 162), ('PGI', 1),
             ('SGIS', 21), ('SGIX', 50), ('SGI', 7), ('SUNX', 1), ('SUN', 56)]

ext = []  # (fw, app, group, name, ext)
for v, app_n in APP_ORDER:
    names = [n for n in pool[v] if n not in arb_late]
    fw_n = FW_COUNTS.get(v, 0)
    if v == 'ARB':
        fw_names = set(names[:fw_n])
    else:
        fw_names = set(pool[v][:fw_n])
    assert len(names) >= app_n, (v, len(names), app_n)
    for n in names[:app_n]:
        ext.append(('Y' if n in fw_names else 'N', 'Y', v, n, ext_of[n]))
    for n in pool[v]:
        if n in fw_names and n not in names[:app_n]:
            ext.append(('Y', 'N', v, n, ext_of[n]))
for n in pool['ATIX']:
    ext.append(('Y', 'N', 'ATIX', n, ext_of[n]))

# --- WGL -----------------------------------------------------------------------
wgl_xml = ET.parse(f'{REG}/wgl.xml').getroot()
wgl_cmd = {}
wgl_types = set()
for c in wgl_xml.find('commands').iter('command'):
    proto = c.find('proto')
    name = proto.find('name').text
    ret = norm(''.join(proto.itertext())[:-len(name)])
    params = []
    for p in c.findall('param'):
        params.append(norm(''.join(p.itertext())))
        for t in p.iter('ptype'):
            wgl_types.add(t.text)
    for t in proto.iter('ptype'):
        wgl_types.add(t.text)
    wgl_cmd[name] = (ret, '(' + (', '.join(params) or 'void') + ')')
# The one plain WGL function the registry does not list.
wgl_cmd['wglSwapMultipleBuffers'] = ('DWORD', '(UINT n, const WGLSWAP *toSwap)')

wgl_ext_of = {}
wgl_ext_names = []
for e in wgl_xml.iter('extension'):
    for q in e.findall('require'):
        for c in q.findall('command'):
            wgl_ext_of[c.get('name')] = e.get('name')
            wgl_ext_names.append(c.get('name'))

WGL_APP_CORE = ['wglGetProcAddress', 'wglCopyContext', 'wglCreateContext', 'wglCreateLayerContext',
                'wglDeleteContext', 'wglMakeCurrent']
WGL_PLAIN = ['wglDescribeLayerPlane', 'wglGetCurrentContext', 'wglGetCurrentDC',
             'wglGetLayerPaletteEntries', 'wglRealizeLayerPalette', 'wglSetLayerPaletteEntries',
             'wglShareLists', 'wglSwapLayerBuffers', 'wglSwapMultipleBuffers', 'wglUseFontBitmapsA',
             'wglUseFontOutlinesA', 'wglUseFontBitmapsW', 'wglUseFontOutlinesW', 'wglUseFontBitmaps',
             'wglUseFontOutlines']
for n in WGL_APP_CORE:
    core.append(('N', 'Y', 'WGL', n, ''))
for n in WGL_PLAIN:
    ext.append(('N', 'Y', 'WGL', n, ''))
WGL_FAMILIES = [('ARB', 18, {'wglCreateContextAttribsARB'}), ('EXT', 17, set()),
                ('I3D', 30, set()), ('NV', 2, None), ('OML', 6, set())]
for v, count, skip in WGL_FAMILIES:
    if skip is None:
        names = [n for n in wgl_ext_names if wgl_ext_of[n] == 'WGL_NV_vertex_array_range']
    else:
        names = [n for n in wgl_ext_names
                 if wgl_ext_of[n].startswith(f'WGL_{v}_') and n not in skip]
    assert len(names) == count, (v, len(names))
    for n in names:
        ext.append(('N', 'Y', 'WGL_' + v, n, wgl_ext_of[n]))
for n in ('glAddSwapHintRectWIN', 'glDrawRangeElementsWIN'):
    ext.append(('N', 'Y', 'WIN', n, HISTORIC[n][2]))
for n in arb_late:
    ext.append(('N', 'Y', 'ARB_LATE', n, ext_of[n]))


def sig(name):
    if name.startswith('wgl'):
        return wgl_cmd[name]
    return gl_sig(name)


# --- GLU ---------------------------------------------------------------------
GLU_APP = ['gluLookAt', 'gluOrtho2D', 'gluPerspective', 'gluPickMatrix', 'gluProject',
           'gluUnProject', 'gluErrorString', 'gluScaleImage', 'gluBuild1DMipmaps',
           'gluBuild2DMipmaps', 'gluNewQuadric', 'gluDeleteQuadric', 'gluQuadricDrawStyle',
           'gluQuadricOrientation', 'gluQuadricNormals', 'gluQuadricTexture',
           'gluQuadricCallback', 'gluCylinder', 'gluSphere', 'gluDisk', 'gluPartialDisk',
           'gluNewNurbsRenderer', 'gluDeleteNurbsRenderer', 'gluLoadSamplingMatrices',
           'gluNurbsProperty', 'gluGetNurbsProperty', 'gluBeginCurve', 'gluEndCurve',
           'gluNurbsCurve', 'gluBeginSurface', 'gluEndSurface', 'gluNurbsSurface',
           'gluBeginTrim', 'gluEndTrim', 'gluPwlCurve', 'gluNurbsCallback', 'gluNewTess',
           'gluTessCallback', 'gluDeleteTess', 'gluBeginPolygon', 'gluEndPolygon',
           'gluNextContour', 'gluTessVertex', 'gluGetString']
GLU_NOT_FW = {'gluNewNurbsRenderer', 'gluNewQuadric', 'gluNewTess'}
glu = [('N' if n in GLU_NOT_FW else 'Y', 'Y', 'GLU', n, '') for n in GLU_APP]
glu += [('Y', 'N', 'GLU', n, '') for n in gluh if n not in GLU_APP]


# --- output --------------------------------------------------------------------
def entries(rows, sigf):
    lines = []
    for fw, app, group, name, e in rows:
        ret, params = sigf(name)
        lines.append(f'  X({fw}, {app}, {group}, {ret}, {name}, {params}, "{e}")')
    return ' \\\n'.join(lines)


HEAD = '''// Generated by tools/glnames/gen.py from the system's Khronos headers and
// registry; do not edit by hand. Each entry: X(FW, APP, group, ret, name,
// params, ext), see wm/gl_list.h.
#pragma once
'''


def write(out, fname, macro, what, rows, sigf):
    with open(os.path.join(out, fname), 'w') as f:
        f.write(HEAD + f'\n// {what}: {len(rows)} entries.\n')
        f.write(f'#define {macro}(X) \\\n' + entries(rows, sigf) + '\n')


if len(sys.argv) > 1 and sys.argv[1].startswith('-'):
    raise SystemExit(__doc__)
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../wm')
write(out, 'gl_list_core.h', 'QL_GL_CORE_LIST',
      'OpenGL 1.1 to 2.0 and the six WGL context functions', core, sig)
write(out, 'gl_list_ext.h', 'QL_GL_EXT_LIST',
      'OpenGL and WGL extension functions, in the production\'s fetch order', ext, sig)
write(out, 'glu_list.h', 'QL_GLU_LIST', 'GLU 1.3', glu, lambda n: gluh[n][:2])

fw = sum(1 for r in core + ext if r[0] == 'Y')
app_core = sum(1 for r in core if r[1] == 'Y')
app_ext = sum(1 for r in ext if r[1] == 'Y')
print(f'framework GL {fw}, GLU {sum(1 for r in glu if r[0] == "Y")}; '
      f'production GL {app_core}, ext {app_ext}, GLU {sum(1 for r in glu if r[1] == "Y")}')
