// Every OpenGL 1.1 entry point of the game's renderer that reaches the
// driver, one row per driver-entry slot, in slot order:
//
//   X(slot, name, result, (parameters))  forwarded to the driver's function
//   W(slot, name, result, (parameters))  answered by the runtime itself; the
//                                        slot is there for its own driver calls
//
// The parameters are the C prototype's, so a narrow argument (GLboolean,
// GLubyte, GLshort...) reaches the driver already narrowed. Slots 0 to 333
// hold the core names in descending byte order (a longer name before its
// prefix), slots 334 to 338 the extension names.
#pragma once

#include "host/gl/gl_api.h"

#define RECOMP_GL_ENTRIES(X, W) \
  W(0, glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                                              \
  X(1, glVertexPointer, void, (GLint, GLenum, GLsizei, const void*))                                                    \
  X(2, glVertex4sv, void, (const GLshort*))                                                                             \
  X(3, glVertex4s, void, (GLshort, GLshort, GLshort, GLshort))                                                          \
  X(4, glVertex4iv, void, (const GLint*))                                                                               \
  X(5, glVertex4i, void, (GLint, GLint, GLint, GLint))                                                                  \
  X(6, glVertex4fv, void, (const GLfloat*))                                                                             \
  X(7, glVertex4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                          \
  X(8, glVertex4dv, void, (const GLdouble*))                                                                            \
  X(9, glVertex4d, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                                      \
  X(10, glVertex3sv, void, (const GLshort*))                                                                            \
  X(11, glVertex3s, void, (GLshort, GLshort, GLshort))                                                                  \
  X(12, glVertex3iv, void, (const GLint*))                                                                              \
  X(13, glVertex3i, void, (GLint, GLint, GLint))                                                                        \
  X(14, glVertex3fv, void, (const GLfloat*))                                                                            \
  X(15, glVertex3f, void, (GLfloat, GLfloat, GLfloat))                                                                  \
  X(16, glVertex3dv, void, (const GLdouble*))                                                                           \
  X(17, glVertex3d, void, (GLdouble, GLdouble, GLdouble))                                                               \
  X(18, glVertex2sv, void, (const GLshort*))                                                                            \
  X(19, glVertex2s, void, (GLshort, GLshort))                                                                           \
  X(20, glVertex2iv, void, (const GLint*))                                                                              \
  X(21, glVertex2i, void, (GLint, GLint))                                                                               \
  X(22, glVertex2fv, void, (const GLfloat*))                                                                            \
  X(23, glVertex2f, void, (GLfloat, GLfloat))                                                                           \
  X(24, glVertex2dv, void, (const GLdouble*))                                                                           \
  X(25, glVertex2d, void, (GLdouble, GLdouble))                                                                         \
  X(26, glTranslatef, void, (GLfloat, GLfloat, GLfloat))                                                                \
  X(27, glTranslated, void, (GLdouble, GLdouble, GLdouble))                                                             \
  X(28, glTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))            \
  X(29, glTexSubImage1D, void, (GLenum, GLint, GLint, GLsizei, GLenum, GLenum, const void*))                            \
  X(30, glTexParameteriv, void, (GLenum, GLenum, const GLint*))                                                         \
  W(31, glTexParameteri, void, (GLenum, GLenum, GLint))                                                                 \
  X(32, glTexParameterfv, void, (GLenum, GLenum, const GLfloat*))                                                       \
  W(33, glTexParameterf, void, (GLenum, GLenum, GLfloat))                                                               \
  X(34, glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))               \
  X(35, glTexImage1D, void, (GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const void*))                        \
  X(36, glTexGeniv, void, (GLenum, GLenum, const GLint*))                                                               \
  X(37, glTexGeni, void, (GLenum, GLenum, GLint))                                                                       \
  X(38, glTexGenfv, void, (GLenum, GLenum, const GLfloat*))                                                             \
  X(39, glTexGenf, void, (GLenum, GLenum, GLfloat))                                                                     \
  X(40, glTexGendv, void, (GLenum, GLenum, const GLdouble*))                                                            \
  X(41, glTexGend, void, (GLenum, GLenum, GLdouble))                                                                    \
  X(42, glTexEnviv, void, (GLenum, GLenum, const GLint*))                                                               \
  X(43, glTexEnvi, void, (GLenum, GLenum, GLint))                                                                       \
  X(44, glTexEnvfv, void, (GLenum, GLenum, const GLfloat*))                                                             \
  X(45, glTexEnvf, void, (GLenum, GLenum, GLfloat))                                                                     \
  X(46, glTexCoordPointer, void, (GLint, GLenum, GLsizei, const void*))                                                 \
  X(47, glTexCoord4sv, void, (const GLshort*))                                                                          \
  X(48, glTexCoord4s, void, (GLshort, GLshort, GLshort, GLshort))                                                       \
  X(49, glTexCoord4iv, void, (const GLint*))                                                                            \
  X(50, glTexCoord4i, void, (GLint, GLint, GLint, GLint))                                                               \
  X(51, glTexCoord4fv, void, (const GLfloat*))                                                                          \
  X(52, glTexCoord4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                       \
  X(53, glTexCoord4dv, void, (const GLdouble*))                                                                         \
  X(54, glTexCoord4d, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                                   \
  X(55, glTexCoord3sv, void, (const GLshort*))                                                                          \
  X(56, glTexCoord3s, void, (GLshort, GLshort, GLshort))                                                                \
  X(57, glTexCoord3iv, void, (const GLint*))                                                                            \
  X(58, glTexCoord3i, void, (GLint, GLint, GLint))                                                                      \
  X(59, glTexCoord3fv, void, (const GLfloat*))                                                                          \
  X(60, glTexCoord3f, void, (GLfloat, GLfloat, GLfloat))                                                                \
  X(61, glTexCoord3dv, void, (const GLdouble*))                                                                         \
  X(62, glTexCoord3d, void, (GLdouble, GLdouble, GLdouble))                                                             \
  X(63, glTexCoord2sv, void, (const GLshort*))                                                                          \
  X(64, glTexCoord2s, void, (GLshort, GLshort))                                                                         \
  X(65, glTexCoord2iv, void, (const GLint*))                                                                            \
  X(66, glTexCoord2i, void, (GLint, GLint))                                                                             \
  X(67, glTexCoord2fv, void, (const GLfloat*))                                                                          \
  X(68, glTexCoord2f, void, (GLfloat, GLfloat))                                                                         \
  X(69, glTexCoord2dv, void, (const GLdouble*))                                                                         \
  X(70, glTexCoord2d, void, (GLdouble, GLdouble))                                                                       \
  X(71, glTexCoord1sv, void, (const GLshort*))                                                                          \
  X(72, glTexCoord1s, void, (GLshort))                                                                                  \
  X(73, glTexCoord1iv, void, (const GLint*))                                                                            \
  X(74, glTexCoord1i, void, (GLint))                                                                                    \
  X(75, glTexCoord1fv, void, (const GLfloat*))                                                                          \
  X(76, glTexCoord1f, void, (GLfloat))                                                                                  \
  X(77, glTexCoord1dv, void, (const GLdouble*))                                                                         \
  X(78, glTexCoord1d, void, (GLdouble))                                                                                 \
  X(79, glStencilOp, void, (GLenum, GLenum, GLenum))                                                                    \
  X(80, glStencilMask, void, (GLuint))                                                                                  \
  X(81, glStencilFunc, void, (GLenum, GLint, GLuint))                                                                   \
  X(82, glShadeModel, void, (GLenum))                                                                                   \
  X(83, glSelectBuffer, void, (GLsizei, GLuint*))                                                                       \
  W(84, glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                                              \
  X(85, glScalef, void, (GLfloat, GLfloat, GLfloat))                                                                    \
  X(86, glScaled, void, (GLdouble, GLdouble, GLdouble))                                                                 \
  X(87, glRotatef, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                          \
  X(88, glRotated, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                                      \
  X(89, glRenderMode, GLint, (GLenum))                                                                                  \
  X(90, glRectsv, void, (const GLshort*, const GLshort*))                                                               \
  X(91, glRects, void, (GLshort, GLshort, GLshort, GLshort))                                                            \
  X(92, glRectiv, void, (const GLint*, const GLint*))                                                                   \
  X(93, glRecti, void, (GLint, GLint, GLint, GLint))                                                                    \
  X(94, glRectfv, void, (const GLfloat*, const GLfloat*))                                                               \
  X(95, glRectf, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                            \
  X(96, glRectdv, void, (const GLdouble*, const GLdouble*))                                                             \
  X(97, glRectd, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                                        \
  X(98, glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                                    \
  W(99, glReadBuffer, void, (GLenum))                                                                                   \
  X(100, glRasterPos4sv, void, (const GLshort*))                                                                        \
  X(101, glRasterPos4s, void, (GLshort, GLshort, GLshort, GLshort))                                                     \
  X(102, glRasterPos4iv, void, (const GLint*))                                                                          \
  X(103, glRasterPos4i, void, (GLint, GLint, GLint, GLint))                                                             \
  X(104, glRasterPos4fv, void, (const GLfloat*))                                                                        \
  X(105, glRasterPos4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                     \
  X(106, glRasterPos4dv, void, (const GLdouble*))                                                                       \
  X(107, glRasterPos4d, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                                 \
  X(108, glRasterPos3sv, void, (const GLshort*))                                                                        \
  X(109, glRasterPos3s, void, (GLshort, GLshort, GLshort))                                                              \
  X(110, glRasterPos3iv, void, (const GLint*))                                                                          \
  X(111, glRasterPos3i, void, (GLint, GLint, GLint))                                                                    \
  X(112, glRasterPos3fv, void, (const GLfloat*))                                                                        \
  X(113, glRasterPos3f, void, (GLfloat, GLfloat, GLfloat))                                                              \
  X(114, glRasterPos3dv, void, (const GLdouble*))                                                                       \
  X(115, glRasterPos3d, void, (GLdouble, GLdouble, GLdouble))                                                           \
  X(116, glRasterPos2sv, void, (const GLshort*))                                                                        \
  X(117, glRasterPos2s, void, (GLshort, GLshort))                                                                       \
  X(118, glRasterPos2iv, void, (const GLint*))                                                                          \
  X(119, glRasterPos2i, void, (GLint, GLint))                                                                           \
  X(120, glRasterPos2fv, void, (const GLfloat*))                                                                        \
  X(121, glRasterPos2f, void, (GLfloat, GLfloat))                                                                       \
  X(122, glRasterPos2dv, void, (const GLdouble*))                                                                       \
  X(123, glRasterPos2d, void, (GLdouble, GLdouble))                                                                     \
  X(124, glPushName, void, (GLuint))                                                                                    \
  X(125, glPushMatrix, void, ())                                                                                        \
  X(126, glPushClientAttrib, void, (GLbitfield))                                                                        \
  X(127, glPushAttrib, void, (GLbitfield))                                                                              \
  X(128, glPrioritizeTextures, void, (GLsizei, const GLuint*, const GLclampf*))                                         \
  X(129, glPopName, void, ())                                                                                           \
  X(130, glPopMatrix, void, ())                                                                                         \
  X(131, glPopClientAttrib, void, ())                                                                                   \
  X(132, glPopAttrib, void, ())                                                                                         \
  X(133, glPolygonStipple, void, (const GLubyte*))                                                                      \
  X(134, glPolygonOffset, void, (GLfloat, GLfloat))                                                                     \
  X(135, glPolygonMode, void, (GLenum, GLenum))                                                                         \
  X(136, glPointSize, void, (GLfloat))                                                                                  \
  X(137, glPixelZoom, void, (GLfloat, GLfloat))                                                                         \
  X(138, glPixelTransferi, void, (GLenum, GLint))                                                                       \
  X(139, glPixelTransferf, void, (GLenum, GLfloat))                                                                     \
  X(140, glPixelStorei, void, (GLenum, GLint))                                                                          \
  X(141, glPixelStoref, void, (GLenum, GLfloat))                                                                        \
  X(142, glPixelMapusv, void, (GLenum, GLint, const GLushort*))                                                         \
  X(143, glPixelMapuiv, void, (GLenum, GLint, const GLuint*))                                                           \
  X(144, glPixelMapfv, void, (GLenum, GLint, const GLfloat*))                                                           \
  X(145, glPassThrough, void, (GLfloat))                                                                                \
  X(146, glOrtho, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                                   \
  X(147, glNormalPointer, void, (GLenum, GLsizei, const void*))                                                         \
  X(148, glNormal3sv, void, (const GLshort*))                                                                           \
  X(149, glNormal3s, void, (GLshort, GLshort, GLshort))                                                                 \
  X(150, glNormal3iv, void, (const GLint*))                                                                             \
  X(151, glNormal3i, void, (GLint, GLint, GLint))                                                                       \
  X(152, glNormal3fv, void, (const GLfloat*))                                                                           \
  X(153, glNormal3f, void, (GLfloat, GLfloat, GLfloat))                                                                 \
  X(154, glNormal3dv, void, (const GLdouble*))                                                                          \
  X(155, glNormal3d, void, (GLdouble, GLdouble, GLdouble))                                                              \
  X(156, glNormal3bv, void, (const GLbyte*))                                                                            \
  X(157, glNormal3b, void, (GLbyte, GLbyte, GLbyte))                                                                    \
  X(158, glNewList, void, (GLuint, GLenum))                                                                             \
  X(159, glMultMatrixf, void, (const GLfloat*))                                                                         \
  X(160, glMultMatrixd, void, (const GLdouble*))                                                                        \
  X(161, glMatrixMode, void, (GLenum))                                                                                  \
  X(162, glMaterialiv, void, (GLenum, GLenum, const GLint*))                                                            \
  X(163, glMateriali, void, (GLenum, GLenum, GLint))                                                                    \
  X(164, glMaterialfv, void, (GLenum, GLenum, const GLfloat*))                                                          \
  X(165, glMaterialf, void, (GLenum, GLenum, GLfloat))                                                                  \
  X(166, glMapGrid2f, void, (GLint, GLfloat, GLfloat, GLint, GLfloat, GLfloat))                                         \
  X(167, glMapGrid2d, void, (GLint, GLdouble, GLdouble, GLint, GLdouble, GLdouble))                                     \
  X(168, glMapGrid1f, void, (GLint, GLfloat, GLfloat))                                                                  \
  X(169, glMapGrid1d, void, (GLint, GLdouble, GLdouble))                                                                \
  X(170, glMap2f, void, (GLenum, GLfloat, GLfloat, GLint, GLint, GLfloat, GLfloat, GLint, GLint, const GLfloat*))       \
  X(171, glMap2d, void, (GLenum, GLdouble, GLdouble, GLint, GLint, GLdouble, GLdouble, GLint, GLint, const GLdouble*))  \
  X(172, glMap1f, void, (GLenum, GLfloat, GLfloat, GLint, GLint, const GLfloat*))                                       \
  X(173, glMap1d, void, (GLenum, GLdouble, GLdouble, GLint, GLint, const GLdouble*))                                    \
  X(174, glLogicOp, void, (GLenum))                                                                                     \
  X(175, glLoadName, void, (GLuint))                                                                                    \
  X(176, glLoadMatrixf, void, (const GLfloat*))                                                                         \
  X(177, glLoadMatrixd, void, (const GLdouble*))                                                                        \
  X(178, glLoadIdentity, void, ())                                                                                      \
  X(179, glListBase, void, (GLuint))                                                                                    \
  X(180, glLineWidth, void, (GLfloat))                                                                                  \
  X(181, glLineStipple, void, (GLint, GLushort))                                                                        \
  X(182, glLightiv, void, (GLenum, GLenum, const GLint*))                                                               \
  X(183, glLighti, void, (GLenum, GLenum, GLint))                                                                       \
  X(184, glLightfv, void, (GLenum, GLenum, const GLfloat*))                                                             \
  X(185, glLightf, void, (GLenum, GLenum, GLfloat))                                                                     \
  X(186, glLightModeliv, void, (GLenum, const GLint*))                                                                  \
  X(187, glLightModeli, void, (GLenum, GLint))                                                                          \
  X(188, glLightModelfv, void, (GLenum, const GLfloat*))                                                                \
  X(189, glLightModelf, void, (GLenum, GLfloat))                                                                        \
  X(190, glIsTexture, GLboolean, (GLuint))                                                                              \
  X(191, glIsList, GLboolean, (GLuint))                                                                                 \
  X(192, glIsEnabled, GLboolean, (GLenum))                                                                              \
  X(193, glInterleavedArrays, void, (GLenum, GLsizei, const void*))                                                     \
  X(194, glInitNames, void, ())                                                                                         \
  X(195, glIndexubv, void, (const GLubyte*))                                                                            \
  X(196, glIndexub, void, (GLubyte))                                                                                    \
  X(197, glIndexsv, void, (const GLshort*))                                                                             \
  X(198, glIndexs, void, (GLshort))                                                                                     \
  X(199, glIndexiv, void, (const GLint*))                                                                               \
  X(200, glIndexi, void, (GLint))                                                                                       \
  X(201, glIndexfv, void, (const GLfloat*))                                                                             \
  X(202, glIndexf, void, (GLfloat))                                                                                     \
  X(203, glIndexdv, void, (const GLdouble*))                                                                            \
  X(204, glIndexd, void, (GLdouble))                                                                                    \
  X(205, glIndexPointer, void, (GLenum, GLsizei, const void*))                                                          \
  X(206, glIndexMask, void, (GLuint))                                                                                   \
  X(207, glHint, void, (GLenum, GLenum))                                                                                \
  X(208, glGetTexParameteriv, void, (GLenum, GLenum, GLint*))                                                           \
  X(209, glGetTexParameterfv, void, (GLenum, GLenum, GLfloat*))                                                         \
  X(210, glGetTexImage, void, (GLenum, GLint, GLenum, GLenum, void*))                                                   \
  X(211, glGetTexGeniv, void, (GLenum, GLenum, GLint*))                                                                 \
  X(212, glGetTexGenfv, void, (GLenum, GLenum, GLfloat*))                                                               \
  X(213, glGetTexGendv, void, (GLenum, GLenum, GLdouble*))                                                              \
  X(214, glGetTexEnviv, void, (GLenum, GLenum, GLint*))                                                                 \
  X(215, glGetTexEnvfv, void, (GLenum, GLenum, GLfloat*))                                                               \
  X(216, glGetString, const GLubyte*, (GLenum))                                                                         \
  X(217, glGetPolygonStipple, void, (GLubyte*))                                                                         \
  X(218, glGetPointerv, void, (GLenum, void**))                                                                         \
  X(219, glGetPixelMapusv, void, (GLenum, GLushort*))                                                                   \
  X(220, glGetPixelMapuiv, void, (GLenum, GLuint*))                                                                     \
  X(221, glGetPixelMapfv, void, (GLenum, GLfloat*))                                                                     \
  X(222, glGetMaterialiv, void, (GLenum, GLenum, GLint*))                                                               \
  X(223, glGetMaterialfv, void, (GLenum, GLenum, GLfloat*))                                                             \
  X(224, glGetMapiv, void, (GLenum, GLenum, GLint*))                                                                    \
  X(225, glGetMapfv, void, (GLenum, GLenum, GLfloat*))                                                                  \
  X(226, glGetMapdv, void, (GLenum, GLenum, GLdouble*))                                                                 \
  X(227, glGetLightiv, void, (GLenum, GLenum, GLint*))                                                                  \
  X(228, glGetLightfv, void, (GLenum, GLenum, GLfloat*))                                                                \
  X(229, glGetIntegerv, void, (GLenum, GLint*))                                                                         \
  X(230, glGetFloatv, void, (GLenum, GLfloat*))                                                                         \
  X(231, glGetError, GLenum, ())                                                                                        \
  X(232, glGetDoublev, void, (GLenum, GLdouble*))                                                                       \
  X(233, glGetClipPlane, void, (GLenum, GLdouble*))                                                                     \
  X(234, glGetBooleanv, void, (GLenum, GLboolean*))                                                                     \
  X(235, glGenTextures, void, (GLsizei, GLuint*))                                                                       \
  X(236, glGenLists, GLuint, (GLsizei))                                                                                 \
  X(237, glFrustum, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                                 \
  X(238, glFrontFace, void, (GLenum))                                                                                   \
  X(239, glFogiv, void, (GLenum, const GLint*))                                                                         \
  X(240, glFogi, void, (GLenum, GLint))                                                                                 \
  X(241, glFogfv, void, (GLenum, const GLfloat*))                                                                       \
  X(242, glFogf, void, (GLenum, GLfloat))                                                                               \
  X(243, glFlush, void, ())                                                                                             \
  X(244, glFinish, void, ())                                                                                            \
  X(245, glFeedbackBuffer, void, (GLsizei, GLenum, GLfloat*))                                                           \
  X(246, glEvalPoint2, void, (GLint, GLint))                                                                            \
  X(247, glEvalPoint1, void, (GLint))                                                                                   \
  X(248, glEvalMesh2, void, (GLenum, GLint, GLint, GLint, GLint))                                                       \
  X(249, glEvalMesh1, void, (GLenum, GLint, GLint))                                                                     \
  X(250, glEvalCoord2fv, void, (const GLfloat*))                                                                        \
  X(251, glEvalCoord2f, void, (GLfloat, GLfloat))                                                                       \
  X(252, glEvalCoord2dv, void, (const GLdouble*))                                                                       \
  X(253, glEvalCoord2d, void, (GLdouble, GLdouble))                                                                     \
  X(254, glEvalCoord1fv, void, (const GLfloat*))                                                                        \
  X(255, glEvalCoord1f, void, (GLfloat))                                                                                \
  X(256, glEvalCoord1dv, void, (const GLdouble*))                                                                       \
  X(257, glEvalCoord1d, void, (GLdouble))                                                                               \
  X(258, glEndList, void, ())                                                                                           \
  X(259, glEnd, void, ())                                                                                               \
  X(260, glEnableClientState, void, (GLenum))                                                                           \
  X(261, glEnable, void, (GLenum))                                                                                      \
  X(262, glEdgeFlagv, void, (const GLboolean*))                                                                         \
  X(263, glEdgeFlagPointer, void, (GLsizei, const void*))                                                               \
  X(264, glEdgeFlag, void, (GLboolean))                                                                                 \
  X(265, glDrawPixels, void, (GLsizei, GLsizei, GLenum, GLenum, const void*))                                           \
  X(266, glDrawElements, void, (GLenum, GLsizei, GLenum, const void*))                                                  \
  W(267, glDrawBuffer, void, (GLenum))                                                                                  \
  X(268, glDrawArrays, void, (GLenum, GLint, GLsizei))                                                                  \
  X(269, glDisableClientState, void, (GLenum))                                                                          \
  X(270, glDisable, void, (GLenum))                                                                                     \
  X(271, glDepthRange, void, (GLclampd, GLclampd))                                                                      \
  X(272, glDepthMask, void, (GLboolean))                                                                                \
  X(273, glDepthFunc, void, (GLenum))                                                                                   \
  X(274, glDeleteTextures, void, (GLsizei, const GLuint*))                                                              \
  X(275, glDeleteLists, void, (GLuint, GLsizei))                                                                        \
  X(276, glCullFace, void, (GLenum))                                                                                    \
  X(277, glCopyTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))                      \
  X(278, glCopyTexSubImage1D, void, (GLenum, GLint, GLint, GLint, GLint, GLsizei))                                      \
  X(279, glCopyTexImage2D, void, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint))                        \
  X(280, glCopyTexImage1D, void, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLint))                                 \
  X(281, glCopyPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum))                                                  \
  X(282, glColorPointer, void, (GLint, GLenum, GLsizei, const void*))                                                   \
  X(283, glColorMaterial, void, (GLenum, GLenum))                                                                       \
  X(284, glColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                                               \
  X(285, glColor4usv, void, (const GLushort*))                                                                          \
  X(286, glColor4us, void, (GLushort, GLushort, GLushort, GLushort))                                                    \
  X(287, glColor4uiv, void, (const GLuint*))                                                                            \
  X(288, glColor4ui, void, (GLuint, GLuint, GLuint, GLuint))                                                            \
  X(289, glColor4ubv, void, (const GLubyte*))                                                                           \
  X(290, glColor4ub, void, (GLubyte, GLubyte, GLubyte, GLubyte))                                                        \
  X(291, glColor4sv, void, (const GLshort*))                                                                            \
  X(292, glColor4s, void, (GLshort, GLshort, GLshort, GLshort))                                                         \
  X(293, glColor4iv, void, (const GLint*))                                                                              \
  X(294, glColor4i, void, (GLint, GLint, GLint, GLint))                                                                 \
  X(295, glColor4fv, void, (const GLfloat*))                                                                            \
  X(296, glColor4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                         \
  X(297, glColor4dv, void, (const GLdouble*))                                                                           \
  X(298, glColor4d, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                                     \
  X(299, glColor4bv, void, (const GLbyte*))                                                                             \
  X(300, glColor4b, void, (GLbyte, GLbyte, GLbyte, GLbyte))                                                             \
  X(301, glColor3usv, void, (const GLushort*))                                                                          \
  X(302, glColor3us, void, (GLushort, GLushort, GLushort))                                                              \
  X(303, glColor3uiv, void, (const GLuint*))                                                                            \
  X(304, glColor3ui, void, (GLuint, GLuint, GLuint))                                                                    \
  X(305, glColor3ubv, void, (const GLubyte*))                                                                           \
  X(306, glColor3ub, void, (GLubyte, GLubyte, GLubyte))                                                                 \
  X(307, glColor3sv, void, (const GLshort*))                                                                            \
  X(308, glColor3s, void, (GLshort, GLshort, GLshort))                                                                  \
  X(309, glColor3iv, void, (const GLint*))                                                                              \
  X(310, glColor3i, void, (GLint, GLint, GLint))                                                                        \
  X(311, glColor3fv, void, (const GLfloat*))                                                                            \
  X(312, glColor3f, void, (GLfloat, GLfloat, GLfloat))                                                                  \
  X(313, glColor3dv, void, (const GLdouble*))                                                                           \
  X(314, glColor3d, void, (GLdouble, GLdouble, GLdouble))                                                               \
  X(315, glColor3bv, void, (const GLbyte*))                                                                             \
  X(316, glColor3b, void, (GLbyte, GLbyte, GLbyte))                                                                     \
  X(317, glClipPlane, void, (GLenum, const GLdouble*))                                                                  \
  X(318, glClearStencil, void, (GLint))                                                                                 \
  X(319, glClearIndex, void, (GLfloat))                                                                                 \
  X(320, glClearDepth, void, (GLclampd))                                                                                \
  X(321, glClearColor, void, (GLclampf, GLclampf, GLclampf, GLclampf))                                                  \
  X(322, glClearAccum, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                      \
  X(323, glClear, void, (GLbitfield))                                                                                   \
  X(324, glCallLists, void, (GLsizei, GLenum, const void*))                                                             \
  X(325, glCallList, void, (GLuint))                                                                                    \
  X(326, glBlendFunc, void, (GLenum, GLenum))                                                                           \
  X(327, glBitmap, void, (GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, const GLubyte*))                        \
  X(328, glBindTexture, void, (GLenum, GLuint))                                                                         \
  X(329, glBegin, void, (GLenum))                                                                                       \
  X(330, glArrayElement, void, (GLint))                                                                                 \
  X(331, glAreTexturesResident, GLboolean, (GLsizei, const GLuint*, GLboolean*))                                        \
  X(332, glAlphaFunc, void, (GLenum, GLclampf))                                                                         \
  X(333, glAccum, void, (GLenum, GLfloat))                                                                              \
  W(334, glUnlockArraysEXT, void, ())                                                                                   \
  W(335, glLockArraysEXT, void, (GLint, GLsizei))                                                                       \
  X(336, glClientActiveTextureARB, void, (GLenum))                                                                      \
  X(337, glActiveTextureARB, void, (GLenum))                                                                            \
  X(338, glMultiTexCoord2fARB, void, (GLenum, GLfloat, GLfloat))                                                       
